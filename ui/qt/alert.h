#pragma once

// Modal alerts as message boxes.

#include <QIcon>

#include "platform/user_interface.h"

namespace koravel::ui {

// Shows the alert as an application-modal message box and blocks until it is
// dismissed. Answers the index of the chosen button: the first is the default
// (Return), Escape or closing the box picks the last one, so that it never
// confirms an action; a box without buttons has one "OK" button (index 0).
// -1 without a running QApplication.
int runAlert(const Alert& alert, const QIcon& icon = {});

}  // namespace koravel::ui
