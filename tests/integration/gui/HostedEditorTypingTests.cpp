// Typing into the editor in the framework's own host, which embeds the module's view in a
// window of its own as hosts built on the framework do; driven through XTest, as from a
// keyboard and mouse, on a connection of the test's own.

// Before X's headers, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include "../IntegrationSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace halvyn::integration;

namespace
{
constexpr int openingMs = 3000;
constexpr int reactionMs = 5000;
constexpr int lookApartMs = 80;

/** Places in the view at its opening size, 1500 x 590. */
constexpr juce::Point<int> presetName{ 749, 30 };
constexpr juce::Point<int> saveAsButton{ 565, 483 };

/** The keyboard and mouse, and what the view shows. */
class Desk final
{
public:
    Desk()
        : display (XOpenDisplay (nullptr))
    {
    }

    ~Desk()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    Desk (const Desk&) = delete;
    Desk& operator= (const Desk&) = delete;

    bool isOpen() const { return display != nullptr; }

    void click (juce::Point<int> at)
    {
        XTestFakeMotionEvent (display, -1, at.x, at.y, CurrentTime);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XSync (display, False);
    }

    void type (const juce::String& text)
    {
        for (const auto c : text)
        {
            const auto shifted = juce::CharacterFunctions::isUpperCase (c);
            press (c == ' ' ? XK_space : static_cast<KeySym> (juce::CharacterFunctions::toLowerCase (c)), shifted);
        }
    }

    void press (KeySym symbol, bool shifted = false)
    {
        const auto shift = XKeysymToKeycode (display, XK_Shift_L);
        const auto key = XKeysymToKeycode (display, symbol);

        if (shifted)
            XTestFakeKeyEvent (display, shift, True, CurrentTime);

        XTestFakeKeyEvent (display, key, True, CurrentTime);
        XTestFakeKeyEvent (display, key, False, CurrentTime);

        if (shifted)
            XTestFakeKeyEvent (display, shift, False, CurrentTime);

        XSync (display, False);
        pumpMessages (20);
    }

    /** What the screen shows in the area. */
    std::vector<unsigned long> pixels (juce::Rectangle<int> area)
    {
        std::vector<unsigned long> result;
        auto* image = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(), static_cast<unsigned int> (area.getWidth()), static_cast<unsigned int> (area.getHeight()), AllPlanes, ZPixmap);

        if (image == nullptr)
            return result;

        for (int y = 0; y < area.getHeight(); ++y)
            for (int x = 0; x < area.getWidth(); ++x)
                result.push_back (XGetPixel (image, x, y));

        XDestroyImage (image);
        return result;
    }

    /** Clicks and handles the host's messages until the area shows something else and has
        drawn it: two looks a little apart see the same. */
    bool clickAndWaitForChange (juce::Point<int> at, juce::Rectangle<int> area)
    {
        const auto before = pixels (area);
        click (at);
        auto last = before;
        return halvyn::hosting::pumpMessagesUntil ([&]
                                                   {
                                                       pumpMessages (lookApartMs);
                                                       auto now = pixels (area);
                                                       const auto settled = now != before && now == last;
                                                       last = std::move (now);
                                                       return settled; },
                                                   reactionMs);
    }

private:
    Display* display;
};

using FileStates = std::map<juce::String, std::pair<juce::int64, juce::Time>>;

juce::File presetsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Documents/VARNOK/VARNOK Halvyn/Presets");
}

FileStates presetFileStates()
{
    FileStates states;

    for (const auto& file : presetsFolder().findChildFiles (juce::File::findFiles, false))
        states[file.getFileName()] = { file.getSize(), file.getLastModificationTime() };

    return states;
}
} // namespace

// The dialog opens with its name field holding the keyboard: a name typed without a click
// into the field replaces the one shown, and Return saves exactly that preset.
TEST (HostedEditorTyping, ANameTypedAtOnceIntoSaveAsIsSavedAsExactlyThatPreset)
{
    Desk desk;
    ASSERT_TRUE (desk.isOpen()) << "needs a display";

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    pumpMessages (openingMs);

    const auto view = editor->getScreenBounds();
    const auto before = presetFileStates();
    const juce::String name{ "Typed At Once" };

    ASSERT_TRUE (desk.clickAndWaitForChange (view.getPosition() + presetName, view)) << "the browser did not open";
    ASSERT_TRUE (desk.clickAndWaitForChange (view.getPosition() + saveAsButton, view)) << "the dialog did not open";
    desk.type (name);
    desk.press (XK_Return);

    const auto file = name + ".ptprs";
    EXPECT_TRUE (halvyn::hosting::pumpMessagesUntil ([&]
                                                     { return presetsFolder().getChildFile (file).existsAsFile(); },
                                                     reactionMs))
        << "no preset of the typed name was saved";

    auto others = presetFileStates();
    others.erase (file);
    EXPECT_TRUE (others == before) << "the folder held " << before.size() << " other files and holds " << others.size();

    instance->editorBeingDeleted (editor.get());
    editor.reset();
    presetsFolder().getChildFile (file).deleteFile();
    pumpMessages (20);
}
