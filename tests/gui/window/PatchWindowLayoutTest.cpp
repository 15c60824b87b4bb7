// The patch window as a view: the details toggle and its layout rule, the status strip, the
// progress panel's captions. Runs are driven in PatchWindowRunTest.
#include "SharedCode6/Lib/gui/libProgressBars.h"
#include "runner/gui/fMainPatchExecute.h"
#include "tests/gui/GuiTestSupport.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using S = TProgressSlot;

class PatchWindowLayout : public testing::Test {
  protected:
    void SetUp() override {
        guitest::App();
        // The window is shown and exposed before every test, so the visibility and geometry checks
        // below apply to a window on screen.
        window_.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }
    // Every test ends with ProgressDone, whether or not it started progress.
    void TearDown() override { window_.ProgressDone(); }

    TfrmPatchExecutor window_;
};

TEST_F(PatchWindowLayout, ControlsCarryTheirTexts) {
    EXPECT_EQ(window_.ExecuteButton()->text().toStdString(), "Виконати");
    EXPECT_EQ(window_.DetailsButton()->text().toStdString(), "Детальніше");
    EXPECT_EQ(window_.gbProgress()->title().toStdString(), "Прогрес виконання");
    EXPECT_EQ(window_.btnSaveLog()->text().toStdString(), "Зберегти файл помилки...");
    EXPECT_EQ(window_.btnExit()->text().toStdString(), "Вихід");
    // Exact pixel geometry pins the layout: both buttons share x=384 and width 81 and sit 29
    // pixels apart vertically (36 - 7).
    EXPECT_EQ(window_.ExecuteButton()->geometry(), QRect(384, 7, 81, 24));
    EXPECT_EQ(window_.DetailsButton()->geometry(), QRect(384, 36, 81, 24));
    // Before any run is prepared, Execute is disabled and the Info page is current.
    EXPECT_FALSE(window_.ExecuteButton()->isEnabled());
    EXPECT_EQ(window_.CurrentPage(), TExecutorPage::Info);

    TfrmProgress& panel = *window_.ProgressPanel();
    EXPECT_EQ(panel.lblTotal()->text().toStdString(), "Прогрес загалом");
    EXPECT_EQ(panel.lblDetail()->text().toStdString(), "Підготування до модифікації");
    EXPECT_TRUE(panel.btnCancel()->isHidden());
    EXPECT_EQ(panel.prgbTotal()->height(), 15);

    window_.SetFormCaption("Оновлення КРТ");
    window_.SetVersionCaption("КРТ 1.0.0.5");
    window_.SetVersionDetail("- звіти\r\n- довідники");
    EXPECT_EQ(window_.windowTitle().toStdString(), "Оновлення КРТ");
    EXPECT_EQ(window_.lblCaption()->text().toStdString(), "КРТ 1.0.0.5");
    // The CRLF in the detail text is shown as a single line break.
    EXPECT_EQ(window_.lblDetail()->text().toStdString(), "- звіти\n- довідники");
}

TEST_F(PatchWindowLayout, DetailsToggleMovesTheStatusStripAndResizesTheWindow) {
    QFrame& strip = *window_.pnlStatus();
    const int stripHeight = strip.height();
    const int released = window_.pnlTop()->height();
    EXPECT_EQ(strip.parentWidget(), window_.pnlTop());
    // Released, the strip's last pixel row is the top panel's last row, and the window is exactly
    // as high as the top panel.
    EXPECT_EQ(strip.geometry().bottom(), released - 1);
    EXPECT_EQ(window_.height(), released);
    EXPECT_FALSE(window_.pnlClient()->isVisible());

    QTest::mouseClick(window_.DetailsButton(), Qt::LeftButton);
    ASSERT_TRUE(window_.IsDetailsPressed());
    // Pressed, the strip leaves the top panel, which shrinks by the strip's height, and the window
    // adds the client panel. Example: a 100 px top panel with a 20 px strip becomes 80 px, and the
    // window 80 plus the client height.
    EXPECT_EQ(window_.pnlTop()->height(), released - stripHeight);
    EXPECT_EQ(window_.height(), released - stripHeight + window_.pnlClient()->height());
    EXPECT_TRUE(window_.pnlClient()->isVisible());
    EXPECT_EQ(strip.parentWidget(), window_.pcDetail()->currentWidget());
    EXPECT_TRUE(strip.isVisible());
    // The strip follows the page shown.
    window_.ShowPage(TExecutorPage::Log);
    EXPECT_EQ(strip.parentWidget(), window_.pcDetail()->currentWidget());
    EXPECT_TRUE(strip.isVisible());

    // Releasing restores the original heights and puts the strip back into the top panel.
    window_.SetDetailsPressed(false);
    EXPECT_EQ(window_.pnlTop()->height(), released);
    EXPECT_EQ(window_.height(), released);
    EXPECT_EQ(strip.parentWidget(), window_.pnlTop());
    EXPECT_TRUE(strip.isVisible());
    EXPECT_FALSE(window_.pnlClient()->isVisible());
}

// What a progress label shows on the window's panel: cut to its bar with "...".
struct CaptionCase {
    // The prefix is joined to the text with ": " unless it is empty; `cut` says whether the label
    // must end up shortened.
    const char* name;
    std::string prefix;
    std::string text;
    bool cut;
};

void PrintTo(const CaptionCase& c, std::ostream* os) {
    *os << c.name;
}

class PatchWindowCaption : public PatchWindowLayout,
                           public testing::WithParamInterface<CaptionCase> {};

TEST_P(PatchWindowCaption, FitsTheBar) {
    const CaptionCase& c = GetParam();
    // Details pressed and the progress page shown put the panel on screen before the caption is
    // set.
    window_.SetDetailsPressed(true);
    window_.ShowPage(TExecutorPage::Progress);
    window_.ProgressInit("", c.prefix);
    window_.ProgressText(S::Detail, c.text, 1);
    const QLabel& label = *window_.ProgressPanel()->lblDetail();
    const QString shown = label.text();
    const QString full =
        QString::fromStdString(c.prefix.empty() ? c.text : c.prefix + ": " + c.text);
    if (!c.cut) {
        EXPECT_EQ(shown, full);
        return;
    }
    // A cut caption keeps a leading part of the full text with no trailing blank, and with the
    // dots it must fit the detail bar's pixel width.
    ASSERT_TRUE(shown.endsWith(QStringLiteral("...")));
    const QString kept = shown.chopped(3);
    EXPECT_TRUE(full.startsWith(kept));
    EXPECT_FALSE(kept.endsWith(QLatin1Char(' ')));
    EXPECT_LE(label.fontMetrics().horizontalAdvance(shown),
              window_.ProgressPanel()->prgbDetail()->width());
}

// trailing_blank is shorter than "fits" yet is expected to be cut, because a caption ending in a
// blank must end in "..." with the blank removed. empty must stay empty.
INSTANTIATE_TEST_SUITE_P(
    Captions, PatchWindowCaption,
    testing::Values(CaptionCase{"fits", "Файл", "Upd1.0.0.4\\040_views.sql", false},
                    CaptionCase{"long", "Файл", "Upd1.0.0.4\\" + std::string(120, 'w') + ".sql",
                                true},
                    CaptionCase{"trailing_blank", "", "Upd1.0.0.4\\040_views.sql ", true},
                    CaptionCase{"empty", "", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PatchWindowLayout, EscapeDoesNotCloseTheWindow) {
    // Escape goes to the window itself, and the window must stay visible.
    QTest::keyClick(&window_, Qt::Key_Escape);
    EXPECT_TRUE(window_.isVisible());
}

} // namespace
