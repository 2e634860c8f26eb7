#pragma once
// Rules every window of the program keeps, installed once on the application:
// - Enter (Return or the keypad's Enter) on a focused push button presses it, in every
//   window, whether or not the button is a dialog's default;
// - no window is larger than the available area of its screen: a window that would be
//   is made to fit (its minimum size lowered where it must be) and moved onto it.

class QApplication;
class QWidget;

/// Installs the rules on app (the program's main and the widget tests).
void InstallWindowRules(QApplication &app);

/// Makes window fit the available area of its screen (what the rule does on showing).
void FitToAvailableScreen(QWidget &window);
