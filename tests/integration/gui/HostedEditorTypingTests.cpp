// Typing into the editor in the framework's own host, which embeds the module's view in a
// window of its own as hosts built on the framework do; driven through XTest, as from a
// keyboard and mouse, on a connection of the test's own.

// Before X's headers, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include "../IntegrationSupport.h"

#include "XTestInput.h"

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
constexpr int restMs = 200;

/** Places in the view at its opening size, 1500 x 590. */
constexpr juce::Point<int> presetName{ 749, 30 };
constexpr juce::Point<int> saveAsButton{ 565, 483 };

/** At least a fifth of the pixels differ. */
bool covers (const std::vector<unsigned long>& before, const std::vector<unsigned long>& now)
{
    if (before.size() != now.size())
        return false;

    size_t changed = 0;

    for (size_t i = 0; i < before.size(); ++i)
        changed += before[i] != now[i] ? 1 : 0;

    return changed * 5 >= before.size();
}

/** The keyboard and mouse, and what the view shows. */
class Desk final
{
public:
    bool isOpen() const { return connection.isOpen(); }

    /** The window's area on the screen now, as the server has it: the framework's own idea
        of where its window is may lag behind the window manager's moves. */
    juce::Rectangle<int> screenAreaOf (::Window window)
    {
        XWindowAttributes attributes{};
        int x = 0, y = 0;
        ::Window child = 0;

        if (XGetWindowAttributes (display, window, &attributes) == 0 || XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child) == 0)
            return {};

        return { x, y, attributes.width, attributes.height };
    }

    void click (juce::Point<int> at)
    {
        halvyn::xtest::click (display, at.x, at.y);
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
        halvyn::xtest::press (display, symbol, shifted);
        pumpMessages (20);
    }

    /** What the screen shows in the area. */
    std::vector<unsigned long> pixels (juce::Rectangle<int> area)
    {
        return halvyn::xtest::screenPixels (display, area.getX(), area.getY(), static_cast<unsigned int> (area.getWidth()), static_cast<unsigned int> (area.getHeight()));
    }

    /** Clicks and handles the host's messages until the area shows something that covers
        at least a fifth of it and has drawn it: two looks a little apart see the same. The
        pointer rests on the place first, so that what it lights up by hovering or pressing
        alone does not count. */
    bool clickAndWaitForCover (juce::Point<int> at, juce::Rectangle<int> area)
    {
        XTestFakeMotionEvent (display, -1, at.x, at.y, CurrentTime);
        XSync (display, False);
        pumpMessages (restMs);
        const auto before = pixels (area);
        click (at);
        auto last = before;
        return halvyn::hosting::pumpMessagesUntil ([&]
                                                   {
                                                       pumpMessages (lookApartMs);
                                                       auto now = pixels (area);
                                                       const auto settled = now == last && covers (before, now);
                                                       last = std::move (now);
                                                       return settled; },
                                                   reactionMs);
    }

private:
    halvyn::xtest::Connection connection;
    Display* const display = connection.display;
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

    const auto view = desk.screenAreaOf (static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (editor->getPeer()->getNativeHandle())));
    ASSERT_FALSE (view.isEmpty());
    const auto before = presetFileStates();
    const juce::String name{ "Typed At Once" };

    ASSERT_TRUE (desk.clickAndWaitForCover (view.getPosition() + presetName, view)) << "the browser did not open";
    ASSERT_TRUE (desk.clickAndWaitForCover (view.getPosition() + saveAsButton, view)) << "the dialog did not open";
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

    EXPECT_TRUE (halvyn::hosting::deliverPendingMessages()) << "the message loop stayed busy";
    instance->editorBeingDeleted (editor.get());
    editor.reset();
    presetsFolder().getChildFile (file).deleteFile();
    pumpMessages (20);
}
