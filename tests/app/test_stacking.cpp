// The comparison window, opened while the chart window stays on top, opens
// above it and stays there; opened again it keeps its place.
#include <QWindow>

#include "app/comparisonwindow.h"
#include "charts/palette.h"
#include "support/velmora_app_fixture.h"

namespace {

class StackingTest : public TVelmoraAppTest { };

TEST_F(StackingTest, TheComparisonOpensAboveTheChartWindow)
{
    New();
    windows->PaletteForm->ShowStayOnTop();
    Main().AnalysisCompare1Execute();
    auto* window = Main().findChild<TComparisonWindow*>(QStringLiteral("ComparisonForm"));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    ASSERT_NE(window->windowHandle(), nullptr);
    EXPECT_EQ(window->windowHandle()->transientParent(), windows->PaletteForm->windowHandle());
    const QPoint place = window->pos();
    Main().AnalysisCompare1Execute();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->pos(), place);
}

} // namespace
