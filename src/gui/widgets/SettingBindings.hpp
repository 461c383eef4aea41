#pragma once

// Controls bound to a value of the editor session: the control shows the
// session's value now and whenever it changes, and the user's edit goes to
// the session (which announces it to everyone else bound to it: the
// settings file, automation, other controls).

#include "shell/UserSettings.hpp"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSlider;

namespace orvane::gui {

class EditorSession;

/// An Integer value; the slider's range is the value's range.
void BindSlider(EditorSession& session, shell::Setting setting, QSlider* slider);
/// A Boolean value.
void BindCheckBox(EditorSession& session, shell::Setting setting, QCheckBox* check);
/// A choice: the selected item's index.
void BindComboBox(EditorSession& session, shell::Setting setting, QComboBox* combo);
/// A Text value, taken as the user types.
void BindLineEdit(EditorSession& session, shell::Setting setting, QLineEdit* edit);

} // namespace orvane::gui
