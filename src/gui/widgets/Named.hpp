#pragma once

// A control with its object name (which tests and style sheets find it by)
// and, when given, its tooltip from a hint text of the core.

#include "session/Texts.hpp"

#include <QFormLayout>
#include <QLabel>

#include <string_view>

namespace orvane::gui {

template <class Widget>
Widget* Named(Widget* widget, const char* name, std::string_view hint = {})
{
    widget->setObjectName(QString::fromLatin1(name));
    if (!hint.empty()) widget->setToolTip(ToolTipOf(hint));
    return widget;
}

/// Makes each label of `form` the buddy of its field, so that a screen
/// reader names the field by the label beside it.
inline void LabelFormFields(QFormLayout* form)
{
    for (int row = 0; row < form->rowCount(); ++row) {
        QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole);
        QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
        if (label == nullptr || field == nullptr) continue;
        if (auto* caption = qobject_cast<QLabel*>(label->widget())) caption->setBuddy(field->widget());
    }
}

} // namespace orvane::gui
