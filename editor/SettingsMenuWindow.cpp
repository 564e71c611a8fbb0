// The main window's side of the settings menu, the notification bell and the preset import.
#include "editor/AboutWindow.h"
#include "editor/NotificationWindow.h"
#include "editor/PanelWidgets.h"
#include "editor/PresetImportCommand.h"
#include "editor/SettingsMenu.h"
#include "editor/VelkEditor.h"
#include "editor/VelkPluginWindow.h"
#include "processor/VelkProcessor.h"

namespace
{
// Passes the menu's requests on to the main window. It holds a plain reference, so a target that
// outlives the window must not be called; the guard in the menu's actions, fed by
// getLifetimeComponent, sees to that.
class WindowMenuTarget final : public SettingsMenuTarget
{
public:
    explicit WindowMenuTarget (VelkPluginWindow& w) : window (w) {}

    VelkProcessor& getMenuProcessor() override { return *window.processor; }
    SettingsStore& getMenuSettings() override { return window.settings; }
    juce::Component& getLifetimeComponent() override { return window; }

    void applyLeftHandedMouse (bool leftHanded) override
    {
        for (auto* knob : window.knobs)
            knob->setLeftHandedMouse (leftHanded);

        for (auto* button : window.buttons)
            button->setLeftHandedMouse (leftHanded);
    }

    void applyLfoTriggerMomentary (bool momentary) override { window.panels.lfoTrigger.setMomentary (momentary); }
    void applyAcceleratedDrawing (bool on) override { window.setAcceleratedDrawing (on); }
    void reloadSkin() override { window.reloadInterface(); }

    void resizeEditor (int width, int height) override
    {
        // Without an editor the request is dropped, though the menu action still stores the chosen
        // scale.
        if (window.editor != nullptr)
            window.editor->setSize (width, height);
    }

    void startPresetImport() override { window.importPresets(); }

    void showAboutBox() override
    {
        if (window.aboutWindow != nullptr)
            window.aboutWindow->show();
    }

    void openWebPage (const juce::URL& address) override { window.getPlatformServices().openInBrowser (address); }

private:
    VelkPluginWindow& window;
};
} // namespace

void VelkPluginWindow::buildSettingsMenu()
{
    // The window owns the menu and the menu's actions own the target, but the target only refers
    // to the window, so no ownership cycle arises.
    settingsMenu = SettingsMenu::build (std::make_shared<WindowMenuTarget> (*this));
    // Repeated after each build, as the assignment above replaces the whole menu.
    settingsMenu.setLookAndFeel (processor->lookAndFeel.get());
}

void VelkPluginWindow::showSettingsMenu()
{
    buildSettingsMenu();
    // Returns at once; the chosen item's action runs later from the message loop.
    settingsMenu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&optionsButton));
}

void VelkPluginWindow::showNotifications()
{
    if (notificationWindow == nullptr)
        return;

    // The badge and the unseen count are cleared only when filling succeeded; otherwise both stay,
    // and the bell still points to unread entries.
    if (notificationWindow->fillFromService (*processor, settings))
    {
        if (notificationBadge != nullptr)
            notificationBadge->setAmount (0);

        if (processor->notifications != nullptr)
            processor->notifications->clearUnseen();
    }
}

void VelkPluginWindow::importPresets()
{
    // The dialogs may answer after this window has closed, so each function checks the SafePointer
    // instead of capturing this.
    juce::Component::SafePointer<VelkPluginWindow> safeThis (this);
    PresetImportCommand::Dialogs dialogs;

    dialogs.chooseFileOrFolder = [safeThis] (const juce::String& title, const juce::File& folder,
                                             const juce::String& patterns,
                                             std::function<void (const juce::File&)> onChosen)
    {
        if (safeThis != nullptr)
            safeThis->getPlatformServices().chooseFileOrFolderToOpen (title, folder, patterns, std::move (onChosen));
    };
    dialogs.showMessage = [safeThis] (const juce::String& title, const juce::String& message)
    {
        if (safeThis != nullptr)
            safeThis->getPlatformServices().showMessage (title, message);
    };
    dialogs.rebuildPresetMenu = [safeThis]
    {
        if (safeThis != nullptr)
            safeThis->presetSelector.buildPresetMenu (false);
    };

    // The command is a temporary that ends with this statement, while the chooser may answer
    // later; its callback must therefore not depend on this object.
    PresetImportCommand (std::move (dialogs)).start (settings.getPresetsFolder());
}
