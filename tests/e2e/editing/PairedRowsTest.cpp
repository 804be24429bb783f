// The two lists of the real trundo's window scrolled every way a person
// scrolls them: afterwards every visible key label still stands beside its
// own program. Each row is read as a person reads it: a click on the key
// label and a click on the program text beside it must show the same entry's
// program in the text field.

#include "TrundoSession.h"
#include "Wait.h"
#include "WindowDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace testsupport;
using namespace editing;
using namespace std::chrono_literals;

namespace {

// Every editable slot bound, 36 rows: far more than the lists show.
std::vector<std::string> FullTable()
{
    std::vector<std::string> texts(39);
    for (int slot = 0; slot < 39; ++slot) {
        if (slot % 13 != 12)
            texts[slot] = "/bin/entry-" + std::to_string(slot - slot / 13);
    }
    return texts;
}

std::string EntryText(int entry)
{
    return "/bin/entry-" + std::to_string(entry);
}

struct ScrollCase {
    const char* name;
    std::function<void(TrundoSession&, WindowDriver&)> scroll;
    bool scrolls; // whether the first visible row is no longer the first entry
};

void Wheel(TrundoSession& session, Point over, int notches)
{
    session.X().Xdotool({ "mousemove", std::to_string(over.x), std::to_string(over.y) });
    for (int notch = 0; notch < notches; ++notch)
        session.X().Xdotool({ "click", "5" });
}

void Arrows(WindowDriver& driver, Point firstRow, int downs)
{
    driver.Click(firstRow);
    for (int down = 0; down < downs; ++down)
        driver.Key("Down", 20ms);
}

const ScrollCase kCases[] = {
    { "WheelOverTheKeyList", [](TrundoSession& session, WindowDriver&) { Wheel(session, KeyRow(4), 5); },
        true },
    { "WheelOverTheProgramList",
        [](TrundoSession& session, WindowDriver&) { Wheel(session, ProgramRow(4), 5); }, true },
    { "ArrowKeysInTheKeyList", [](TrundoSession&, WindowDriver& driver) { Arrows(driver, KeyRow(0), 15); },
        true },
    { "ArrowKeysInTheProgramList",
        [](TrundoSession&, WindowDriver& driver) { Arrows(driver, ProgramRow(0), 15); }, true },
    { "ArrowKeysToTheLastRow", [](TrundoSession&, WindowDriver& driver) { Arrows(driver, KeyRow(0), 40); },
        true },
    // The pop-ups select the last row without scrolling to it.
    { "LastRowSelectedFromThePopUps", [](TrundoSession&, WindowDriver& driver) { driver.PickPair(2, 11); },
        false },
};

void PrintTo(const ScrollCase& scroll, std::ostream* out)
{
    *out << scroll.name;
}

class PairedRows : public testing::TestWithParam<ScrollCase> {
protected:
    TrundoSession m_session;
    WindowDriver m_driver { m_session };
};

}

TEST_P(PairedRows, StayBesideEachOther)
{
    const ScrollCase& scroll = GetParam();
    m_session.WriteSettings(FullTable());
    m_session.Start();
    ASSERT_TRUE(m_session.WaitUntilListening()) << "trundo never listened for hand-offs";
    ASSERT_TRUE(m_driver.Open()) << "the configuration window never opened";

    scroll.scroll(m_session, m_driver);

    std::string firstVisible;
    for (int row = 0; row < kVisibleRows; ++row) {
        m_driver.Click(KeyRow(row));
        std::string besideLabel = m_driver.FieldText();
        m_driver.Click(ProgramRow(row));
        std::string program = m_driver.FieldText();
        EXPECT_EQ(besideLabel, program) << "visible row " << row << ": the key label's entry has program "
                                        << besideLabel << ", but the program beside it is " << program;
        if (row == 0)
            firstVisible = program;
    }
    // For the record, the lists as they stand: the field's copies went
    // through the display thread, which has drawn what came before them.
    EXPECT_TRUE(m_session.X().Screenshot(std::string(SCREENSHOT_DIR) + "/paired-" + scroll.name + ".png"));
    if (scroll.scrolls)
        EXPECT_NE(firstVisible, EntryText(0)) << "the lists did not scroll";
    else
        EXPECT_EQ(firstVisible, EntryText(0)) << "the lists scrolled";
}

INSTANTIATE_TEST_SUITE_P(Scrolling, PairedRows, testing::ValuesIn(kCases),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });
