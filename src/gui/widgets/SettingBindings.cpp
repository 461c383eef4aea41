/*
 * Binds each control both ways by one pattern: Follow shows the session's value now and on every
 * SettingChanged for that setting, and the control's own change signal writes back through the
 * matching setter. A value shown from the session also fires that change signal, so the session
 * gets its own value back.
 */
#include "widgets/SettingBindings.hpp"

#include "session/EditorSession.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

namespace orvane::gui {

namespace {

/// Calls `show` now and whenever the session's `setting` changes, for as
/// long as `control` lives.
template <class Show>
void Follow(EditorSession& session, shell::Setting setting, QObject* control, Show show)
{
    show();
    // The control is the connection's context, so the updates stop when the control is destroyed.
    QObject::connect(&session, &EditorSession::SettingChanged, control, [setting, show](shell::Setting changed) {
        if (changed == setting) show();
    });
}

} // namespace

void BindSlider(EditorSession& session, shell::Setting setting, QSlider* slider)
{
    const shell::IntRange range = shell::RuleOf(setting).range;
    // The range is set before Follow shows the value, so the first value is not clamped to the
    // slider's default range.
    slider->setRange(range.min, range.max);
    Follow(session, setting, slider, [&session, setting, slider] { slider->setValue(session.Integer(setting)); });
    QObject::connect(slider, &QSlider::valueChanged, &session,
                     [&session, setting](int value) { session.SetInteger(setting, value); });
}

void BindCheckBox(EditorSession& session, shell::Setting setting, QCheckBox* check)
{
    Follow(session, setting, check, [&session, setting, check] { check->setChecked(session.Boolean(setting)); });
    QObject::connect(check, &QCheckBox::toggled, &session,
                     [&session, setting](bool checked) { session.SetBoolean(setting, checked); });
}

void BindComboBox(EditorSession& session, shell::Setting setting, QComboBox* combo)
{
    Follow(session, setting, combo, [&session, setting, combo] { combo->setCurrentIndex(session.Integer(setting)); });
    QObject::connect(combo, &QComboBox::currentIndexChanged, &session,
                     [&session, setting](int index) { session.SetInteger(setting, index); });
}

void BindLineEdit(EditorSession& session, shell::Setting setting, QLineEdit* edit)
{
    Follow(session, setting, edit, [&session, setting, edit] {
        const QString text = session.Text(setting);
        // Comparing first leaves the line untouched while the user types, where setText would move
        // the cursor to the end and emit textChanged once more.
        if (edit->text() != text) edit->setText(text);
    });
    QObject::connect(edit, &QLineEdit::textChanged, &session,
                     [&session, setting](const QString& text) { session.SetText(setting, text); });
}

} // namespace orvane::gui
