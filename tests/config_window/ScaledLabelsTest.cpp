// The configuration window and the About box drawn at a screen's scale
// (TEST_SCALE, given to the program as TRUNDO_SCALE; each scale is an
// executable of its own, as the display reads the scale once): the frames,
// in points, are those of 96 dpi, and every label's rendered width, in
// device pixels, fits the pixels of its view's frame.

#include "WindowHarness.h"

#include "AboutText.h"

#include <Alert.h>
#include <Box.h>
#include <Button.h>
#include <MenuItem.h>
#include <StringView.h>

#include <cmath>
#include <cstdlib>

using namespace windowtest;

namespace {

constexpr double kScale = TEST_SCALE;

int Pixels(double points)
{
    return int(std::lround(points * kScale));
}

// The device pixels of a frame's width (its edges are inclusive).
int WidthPixels(BRect frame)
{
    return Pixels(frame.right + 1) - Pixels(frame.left);
}

int TextPixels(const BView* view, const char* text)
{
    BFont font;
    view->GetFont(&font);
    return int(std::ceil(font.StringWidth(text) * kScale));
}

struct Fit {
    std::string what;
    int text; // rendered width, pixels
    int room; // what the frame leaves for it, pixels
};

// What each kind of view leaves of its frame for its label: a button's
// bevel, a box label's place on the top edge, a menu field's inset and the
// arrow (7 points wide, 4 from the field's right edge).
void CollectFits(BView* view, std::vector<Fit>* fits)
{
    BRect frame = view->Frame();
    std::string name = view->Name() ? view->Name() : "";
    if (auto* button = dynamic_cast<BButton*>(view)) {
        fits->push_back({ name + " \"" + button->Label() + "\"", TextPixels(view, button->Label()),
            WidthPixels(frame) - 2 * Pixels(3) });
    } else if (auto* box = dynamic_cast<BBox*>(view); box && box->Label()) {
        fits->push_back({ name + " \"" + box->Label() + "\"", TextPixels(view, box->Label()),
            WidthPixels(frame) - Pixels(10) });
    } else if (auto* label = dynamic_cast<BStringView*>(view); label && label->Text() && *label->Text()) {
        fits->push_back(
            { name + " \"" + label->Text() + "\"", TextPixels(view, label->Text()), WidthPixels(frame) });
    } else if (auto* bar = dynamic_cast<BMenuBar*>(view)) {
        // A pop-up's field shows whichever item is marked.
        for (int32 i = 0; BMenuItem* field = bar->ItemAt(i); ++i) {
            BMenu* menu = field->Submenu();
            for (int32 j = 0; menu && menu->ItemAt(j); ++j) {
                const char* text = menu->ItemAt(j)->Label();
                fits->push_back({ name + " showing \"" + text + "\"", TextPixels(view, text),
                    WidthPixels(frame) - Pixels(5) - Pixels(11) });
            }
        }
    }
    for (int32 i = 0; BView* child = view->ChildAt(i); ++i)
        CollectFits(child, fits);
}

void ExpectFits(const std::vector<Fit>& fits)
{
    for (const Fit& fit : fits)
        EXPECT_LE(fit.text, fit.room) << fit.what << " is cut at scale " << kScale;
}

class ScaledLabels : public WindowFixture {
protected:
    ScaledLabels() { setenv("TRUNDO_SCALE", std::to_string(kScale).c_str(), 1); }
    ~ScaledLabels() override { unsetenv("TRUNDO_SCALE"); }
};

}

TEST_F(ScaledLabels, TheWindowKeepsItsFramesInPointsAndNoLabelIsCut)
{
    Open({ { 0, "/usr/bin/xterm" }, { 13 + 11, "application/x-vnd.Be-TRAK" } });
    std::vector<Fit> fits;
    Locked([&] {
        EXPECT_EQ(m_window->Frame(), BRect(50, 50, 445, 330));
        EXPECT_EQ(m_window->Bounds(), BRect(0, 0, 395, 280));
        BButton* add = dynamic_cast<BButton*>(m_window->FindView("addknapp"));
        ASSERT_NE(add, nullptr);
        EXPECT_EQ(add->Frame(), BRect(330, 208, 380, 228));
        for (int32 i = 0; BView* view = m_window->ChildAt(i); ++i)
            CollectFits(view, &fits);
    });
    // Seven buttons, two labelled boxes, the "+" and the two pop-ups' 15
    // labels.
    EXPECT_EQ(fits.size(), 7u + 2u + 1u + 15u);
    ExpectFits(fits);
}

TEST_F(ScaledLabels, NoLineOrButtonOfTheAboutBoxIsCut)
{
    auto* alert
        = new BAlert("", kAboutText, kAboutButton, nullptr, nullptr, B_WIDTH_FROM_WIDEST, B_INFO_ALERT);
    std::vector<Fit> fits;
    ASSERT_TRUE(alert->Lock());
    CollectFits(alert->ChildAt(0), &fits);
    alert->Quit();
    // The icon's glyph, eight lines (two empty) and the button.
    EXPECT_EQ(fits.size(), 1u + 6u + 1u);
    ExpectFits(fits);
}
