// A viewer filling a shown offscreen form, on the manual program clock, with the scene build
// services installed and the scene caches emptied before and after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "htmlviewer/scene/uHtmlViewerSceneCacheKeys.h"
#include "htmlviewer/viewer/uHtmlViewer.h"
#include "htmlviewer/viewer/core/uHtmlViewerBuildServices.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/rtl/zefRtl.Threads.h"

class THtmlViewerUiFixture : public ::testing::Test {
 protected:
  THtmlViewerUiFixture(int32_t AWidth, int32_t AHeight) : FWidth(AWidth), FHeight(AHeight) {}
  void SetUp() override {
    InstallViewerSceneBuildServices();
    ClearViewerSceneCaches();
    TFmxClock::SetManual(true);
    FForm.SetClientWidth(FWidth);
    FForm.SetClientHeight(FHeight);
    FViewer = new THtmlViewer(&FForm);
    FViewer->SetParent(&FForm);
    FViewer->SetAlign(TAlignLayout::Client);
    FForm.Show();
  }
  void TearDown() override {
    TFmxClock::SetManual(false);
    ClearViewerSceneCaches();
  }
  // Runs what a load queued and the exact refine; the document then shows.
  void FinishLoad() {
    for (int i = 0; i < 4 && TThread::CheckSynchronize(); ++i) {
    }
    TFmxClock::Advance(kViewerTimerIntervalsMs[static_cast<size_t>(THtmlViewerTimer::ExactRefine)]);
    ASSERT_TRUE(FViewer->Viewport()->LoadingText().empty());
  }
  TForm FForm{nullptr};
  THtmlViewer* FViewer = nullptr;

 private:
  int32_t FWidth, FHeight;
};
