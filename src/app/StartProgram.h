#pragma once

// The program's start after the application object exists: the main window, then the data module
// with its connection (a failure is shown by the default error display and the start goes on),
// then the main window shown maximised, whose first showing sets the menu.
void startProgram();

// The program's end: the data module goes first, closing the connection while the main window
// still shows the indicator, then the main window.
void finishProgram();
