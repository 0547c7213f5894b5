/*
 * Checks that the arp toggle, the sync-mode radio and the scale dropdown pick up host values
 * written on a worker thread only when the test ticks them on its own thread. SetUp places the
 * three containers. refreshAll ticks each of them. automate writes every value in turn and always
 * ends on the fixed values on, mode 2 and scale 5, which both tests expect after their final
 * refresh. TearDown puts the three parameters back to their starting values before the base
 * teardown runs.
 */
#include "ContainerTestSupport.h"

#include "ui/framework/containers/ButtonContainers.h"
#include "ui/framework/containers/DropdownListContainer.h"

#include <thread>

namespace
{
// Returns the index of the first button that is on, or -1 when no button is on or the radio has no
// buttons.
int selected (const RadioContainer& radio)
{
    for (size_t i = 0; i < radio.buttons.size(); ++i)
        if (radio.buttons[i]->getToggleState())
            return static_cast<int> (i);
    return -1;
}
} // namespace

class ContainerThreadTest : public ContainerTest
{
protected:
    void SetUp() override
    {
        toggle = &place (std::make_unique<OnOffContainer> (parameterAt (ParameterIndex::ArpState), "Arp", std::vector<std::string>{}), 90, 70);
        radio = &place (std::make_unique<RadioContainer> (parameterAt (ParameterIndex::ArpSyncMode), "Mode", std::vector<std::string>{}), 90, 160);
        dropdown = &place (std::make_unique<DropdownListContainer> (parameterAt (ParameterIndex::Scale), "Scale", std::vector<std::string>{}, std::vector<float>{}), 200, 60);
    }

    void TearDown() override
    {
        setValue ("ArpState", 0.0f);
        setValue ("ArpSyncMode", 0.0f);
        setValue ("Scale", 1.0f);
        ContainerTest::TearDown();
    }

    void refreshAll()
    {
        for (auto* c : std::initializer_list<UIContainer*>{ toggle, radio, dropdown })
            tick (*c);
    }

    /** Host automation from another thread: every value in turn, ending on the last. */
    static void automate (int rounds)
    {
        for (int r = 0; r < rounds; ++r)
        {
            // The last round forces the end values, so the outcome does not depend on how many
            // rounds run; with rounds 1, round 0 is already the last and writes 1, 2 and 5.
            const bool last = r == rounds - 1;
            setValue ("ArpState", last ? 1.0f : static_cast<float> (r % 2));
            setValue ("ArpSyncMode", last ? 2.0f : static_cast<float> (r % 3));
            setValue ("Scale", last ? 5.0f : static_cast<float> (r % 7));
        }
    }

    OnOffContainer* toggle = nullptr;
    RadioContainer* radio = nullptr;
    DropdownListContainer* dropdown = nullptr;
};

TEST_F (ContainerThreadTest, ChangesFromAnotherThreadShowOnlyAtTheNextRefresh)
{
    ASSERT_FALSE (toggle->button.getToggleState());
    ASSERT_EQ (selected (*radio), 0);
    // Item ids are one above the scale value, so scale 1 shows as id 2.
    ASSERT_EQ (dropdown->comboBox.getSelectedId(), 2);

    std::thread worker ([]
                        { automate (1); });
    worker.join();

    EXPECT_FALSE (toggle->button.getToggleState());
    EXPECT_EQ (selected (*radio), 0);
    EXPECT_EQ (dropdown->comboBox.getSelectedId(), 2);
    EXPECT_EQ (dropdown->label.getText(), "Major");

    refreshAll();
    EXPECT_TRUE (toggle->button.getToggleState());
    EXPECT_EQ (selected (*radio), 2);
    // Scale 5 shows as id 6.
    EXPECT_EQ (dropdown->comboBox.getSelectedId(), 6);
}

TEST_F (ContainerThreadTest, RefreshingWhileAnotherThreadAutomatesEndsOnTheLastValue)
{
    // The automation starts only once the first refresh is under way, so that on a busy
    // machine the worker cannot finish before the refreshing has begun.
    std::atomic<bool> refreshing{ false }, done{ false };
    std::thread worker ([&refreshing, &done]
                        {
                            while (! refreshing.load())
                                std::this_thread::yield();

                            automate (2000);
                            done = true; });

    int ticks = 0;
    // Ticking continues until the worker reports done; setting refreshing on the first pass
    // releases the worker from its spin.
    while (! done.load())
    {
        refreshing = true;
        refreshAll();
        ++ticks;
    }

    worker.join();
    // One refresh after join picks up any value written after the last tick of the loop.
    refreshAll();
    EXPECT_GT (ticks, 0);
    EXPECT_TRUE (toggle->button.getToggleState());
    EXPECT_EQ (selected (*radio), 2);
    EXPECT_EQ (dropdown->comboBox.getSelectedId(), 6);
    EXPECT_EQ (dropdown->label.getText().toStdString(), "Major Pentatonic");
}
