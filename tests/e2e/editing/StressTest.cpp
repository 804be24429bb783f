// A hundred quick edit cycles on the real window: pairs picked in the
// pop-ups by keyboard, programs typed and added with Enter or "Add", rows
// picked with the mouse and deleted, "Use" to commit and a further launch to
// reopen. The test keeps its own model of the rows; every row it picks must
// show the model's text, and after the cycles "Save" must write exactly the
// model's table.

#include "Files.h"
#include "TrundoSession.h"
#include "Wait.h"
#include "WindowDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

using namespace testsupport;
using namespace editing;
using namespace std::chrono_literals;

namespace {

constexpr int kCycles = 100;
// A hang shows as this deadline passing, not as a test that never ends.
constexpr auto kDeadline = 4min;

struct Row {
    int entry; // group * 12 + key
    std::string text;
};

// What the window shows, as the test expects it: its rows in order, and the
// table as last committed.
struct Model {
    std::vector<Row> rows;
    std::vector<std::string> table = std::vector<std::string>(39);

    int RowOf(int entry) const
    {
        for (size_t row = 0; row < rows.size(); ++row) {
            if (rows[row].entry == entry)
                return int(row);
        }
        return -1;
    }

    void Commit()
    {
        for (int entry = 0; entry < 36; ++entry)
            table[entry / 12 * 13 + entry % 12] = "";
        for (const Row& row : rows)
            table[row.entry / 12 * 13 + row.entry % 12] = row.text;
    }

    // A window built afresh lists the non-empty editable slots in slot order.
    void Reopen()
    {
        rows.clear();
        for (int entry = 0; entry < 36; ++entry) {
            const std::string& text = table[entry / 12 * 13 + entry % 12];
            if (!text.empty())
                rows.push_back({ entry, text });
        }
    }
};

// What FieldText gives for a text: an empty field has nothing to copy.
std::string Shown(const std::string& text)
{
    return text.empty() ? "<nothing copied>" : text;
}

}

TEST(EditingStress, AHundredQuickCyclesLeaveTheTableTheWindowShowed)
{
    TrundoSession session;
    WindowDriver driver(session);
    Model model;
    // Chord slots and a few bindings to begin with; the chords must survive
    // every commit untouched.
    model.table[12] = "chord none";
    model.table[25] = "chord shift";
    model.table[38] = "chord ctrl";
    model.table[2] = "/opt/start/f3";
    model.table[27] = "/opt/start/ctrl-f2";
    session.WriteSettings(model.table);
    session.Start();
    ASSERT_TRUE(session.WaitUntilListening()) << "trundo never listened for hand-offs";
    ASSERT_TRUE(driver.Open()) << "the window never opened";
    model.Reopen();

    std::mt19937 random(20261222);
    auto chance = [&](int percent) { return int(random() % 100) < percent; };
    int group = 0, key = 0; // what the pop-ups show
    auto start = std::chrono::steady_clock::now();
    int adds = 0, replaces = 0, deletes = 0, reopens = 0;

    for (int cycle = 0; cycle < kCycles; ++cycle) {
        SCOPED_TRACE("cycle " + std::to_string(cycle));
        ASSERT_LT(std::chrono::steady_clock::now() - start, kDeadline)
            << "the cycles did not end in time; the window stopped answering at cycle " << cycle;

        // Add or replace: pick a pair, type, then Enter or "Add".
        int newGroup = int(random() % 3), newKey = int(random() % 12);
        int entry = newGroup * 12 + newKey;
        driver.SetMarks(group, key);
        driver.PickPair(newGroup, newKey);
        group = newGroup;
        key = newKey;
        int row = model.RowOf(entry);
        if (row >= 0) {
            EXPECT_EQ(driver.FieldText(), Shown(model.rows[row].text))
                << "picking " << Label(group, key) << " did not show its entry";
        }
        std::string text = chance(8) ? "" : "/opt/stress/" + std::to_string(cycle) + "/" + Label(group, key);
        driver.TypeIntoField(text);
        if (chance(50))
            driver.Key("Return");
        else
            driver.Click(kAdd);
        // A second "Add" replaces the new entry's text with itself: no new row.
        if (chance(15))
            driver.Click(kAdd);
        if (row >= 0) {
            model.rows[row].text = text;
            ++replaces;
        } else {
            model.rows.push_back({ entry, text });
            ++adds;
        }

        // Delete a row picked in either list; the lists show ten rows.
        if (!model.rows.empty() && (model.rows.size() >= 8 || chance(50))) {
            int victim = int(random() % std::min<size_t>(model.rows.size(), kVisibleRows));
            driver.Click(chance(50) ? KeyRow(victim) : ProgramRow(victim));
            EXPECT_EQ(driver.FieldText(), Shown(model.rows[victim].text))
                << "row " << victim << " does not show the entry the test put there";
            driver.Click(kDelete);
            // Nothing is selected after a delete: a second one does nothing.
            if (chance(20))
                driver.Click(kDelete);
            group = model.rows[victim].entry / 12;
            key = model.rows[victim].entry % 12;
            model.rows.erase(model.rows.begin() + victim);
            ++deletes;
        }

        // Commit and reopen now and then.
        if (cycle % 5 == 4) {
            ASSERT_TRUE(driver.ClickToClose(kUse)) << "\"Use\" did not close the window";
            model.Commit();
            ASSERT_TRUE(driver.Open()) << "a further launch did not reopen the window";
            model.Reopen();
            group = key = 0;
            ++reopens;
        }
    }

    ASSERT_TRUE(driver.ClickToClose(kSave)) << "\"Save\" did not close the window";
    model.Commit();
    auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    std::printf("%d cycles in %lld s: %d adds, %d replacements, %d deletes, %d reopens\n", kCycles,
        static_cast<long long>(elapsed.count()), adds, replaces, deletes, reopens);
    const std::string expected = TrundoSession::SettingsBytes(model.table);
    EXPECT_TRUE(WaitUntil([&] { return ReadFile(session.Home().SettingsPath()) == expected; }))
        << "the saved file is not the table the window showed";
    EXPECT_TRUE(session.Running().IsRunning()) << "the program ended:\n"
                                               << ReadFile(session.OutputPath()).value_or("");
}
