// Rows of very long texts (a binding may be megabytes long) are drawn and
// picked like any other: drawing one whole sent the X server so many
// requests that Xlib lost count of them and aborted the process.

#include "KitHarness.h"

using namespace kittest;
using testsupport::WaitUntil;

TEST_F(KitTest, RowsOfMegabyteTextsAreDrawnAndPicked)
{
    Open();
    // ASCII and multi-byte characters, so a cut can fall inside one.
    const std::string texts[] = { std::string(1 << 20, 'x'), [] {
                                     std::string text;
                                     while (text.size() < (1 << 20))
                                         text += "\xc3\xa9\xe2\x82\xac/";
                                     return text;
                                 }() };
    InWindow([&] {
        for (const std::string& text : texts)
            window->list->AddItem(window->Row(text), 0);
    });
    // Each selection redraws the list with both long rows in it.
    for (int round = 0; round < 4; ++round) {
        int row = round % 2;
        Click(kListFrame.left + 20, kListFrame.top + 16 * row + 8);
        ASSERT_TRUE(WaitUntil([&] { return window->list->CurrentSelection(0) == row; }))
            << "a click on long row " << row << " did not select it";
    }
    Drain();
    SaveScreenshot("long-rows");
    auto* item = dynamic_cast<BStringItem*>(window->list->ItemAt(1));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(std::string(item->Text()), texts[0]) << "the row's text is no longer whole";
}
