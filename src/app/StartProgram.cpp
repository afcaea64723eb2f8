/*
 * Creates and destroys the program's two global objects, the main window and the data module, the
 * last made going first.
 */
#include "app/StartProgram.h"

#include "app/UnitMainEM.h"
#include "data/ADataEM.h"
#include "platform/Application.h"

void startProgram() {
    FormMainEM = new TFormMainEM;
    DataEM = new TDataEM;
    FormMainEM->attachDataModule(DataEM);
    runGuarded([] { DataEM->DataModuleCreate(); });
    FormMainEM->showMaximized();
}

void finishProgram() {
    delete DataEM;
    DataEM = nullptr;
    delete FormMainEM;
    FormMainEM = nullptr;
}
