#pragma once

// A control with its object name (which tests and style sheets find it by)
// and, when given, its tooltip from a hint text of the core.

#include "session/Texts.hpp"

#include <string_view>

namespace orvane::gui {

template <class Widget>
Widget* Named(Widget* widget, const char* name, std::string_view hint = {})
{
    widget->setObjectName(QString::fromLatin1(name));
    if (!hint.empty()) widget->setToolTip(ToolTipOf(hint));
    return widget;
}

} // namespace orvane::gui
