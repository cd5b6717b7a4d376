#pragma once

#include <QString>

class TGuiModule;

// The update check with the desktop's dialogs (Help > Update..., and at start-up when the
// internet options say so), and the replacement script of a newer version it downloaded. The
// internet options, the proxy password and the dialogs are the module's.
class TUpdateController {
  public:
    explicit TUpdateController(TGuiModule& Module) : Module(Module) {}

    // At start-up the check is silent on failure and says nothing when ZYM is up to date.
    void ZYMUpdate(bool AtStartUp);
    // A verified newer version and its replacement script are ready.
    bool Downloaded = false;
    QString UpdateScriptFile;
    // Starts the replacement script on its own, once: at start-up (then ZYM ends) or when the
    // main window is destroyed.
    void StartUpdateScript();
    // The home page of the settings ("HomePage" of the internet options).
    static QString HomePage();

  private:
    TGuiModule& Module;
    // The window stays live while the check waits for the network: a second Help > Update...
    // meanwhile is not started.
    bool Checking = false;
};

// The program's one controller, on the program's one module.
TUpdateController& UpdateController();
