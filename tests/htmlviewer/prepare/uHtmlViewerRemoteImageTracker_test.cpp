/*
 * Takes one tracker through three batches in turn, ended by results, by failures and by a cancel,
 * so each new load also shows that the batch before it left nothing behind.
 */
#include "htmlviewer/prepare/uHtmlViewerRemoteImageTracker.h"

#include <gtest/gtest.h>

using namespace zef::html;

TEST(HtmlRemoteImageTracker, ReportsTheBatchOnceAtItsEnd) {
  THtmlRemoteImageLoadTracker t;
  t.AddExpected(u"http://a/1");  // inactive: ignored
  EXPECT_EQ(t.PendingCount(), 0u);
  t.BeginLoad({u"http://a/1", u"http://a/1", u"   ", u"http://a/2"});
  EXPECT_EQ(t.PendingCount(), 2u);
  EXPECT_EQ(t.ApplyResult(u"HTTP://a/1", true), hriloNone);  // case counts
  EXPECT_EQ(t.ApplyResult(u"http://a/1", false), hriloNone);
  EXPECT_EQ(t.ApplyResult(u"http://a/1", true), hriloNone);  // a second result
  EXPECT_EQ(t.ApplyResult(u"http://a/2", true), hriloSucceeded);
  EXPECT_FALSE(t.Active());
  EXPECT_EQ(t.ApplyResult(u"http://a/2", true), hriloNone);

  // Here both results fail, giving hriloFailed; in the batch above, one success was enough for
  // hriloSucceeded.
  t.BeginLoad({});
  t.AddExpected(u"x");
  t.AddExpected(u" y ");
  EXPECT_EQ(t.ApplyResult(u"x", false), hriloNone);
  EXPECT_EQ(t.ApplyResult(u" y ", false), hriloFailed);

  t.BeginLoad({u"z"});
  t.Cancel();
  EXPECT_EQ(t.ApplyResult(u"z", true), hriloNone);
  EXPECT_EQ(t.PendingCount(), 0u);
}
