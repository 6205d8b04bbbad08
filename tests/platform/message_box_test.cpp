/*
 * Tests that ShowMessage goes to whichever box is current. ScopedMessageBox installs a
 * RecordingMessageBox for its scope; that box records text, caption and style and answers the
 * style's first button unless SetAnswer overrides it. When the scope ends, the earlier box prints
 * "caption: text" to stderr.
 */
#include "platform/message_box.h"

#include <gtest/gtest.h>

namespace {

TEST(MessageBox, RecordsAndAnswersTheFirstButtonUnlessTold) {
    platform::RecordingMessageBox box;
    {
        platform::ScopedMessageBox scoped(&box);
        EXPECT_EQ(platform::ShowMessage("a", "b"), platform::MessageAnswer::kOk);
        // kMessageYesNo makes Yes the first button, so Yes is the default answer.
        EXPECT_EQ(platform::ShowMessage("q", "c",
                                        platform::kMessageYesNo | platform::kMessageIconQuestion),
                  platform::MessageAnswer::kYes);
        box.SetAnswer(platform::MessageAnswer::kNo);
        EXPECT_EQ(platform::ShowMessage("q2", "c", platform::kMessageYesNo),
                  platform::MessageAnswer::kNo);
    }
    ASSERT_EQ(box.Messages().size(), 3u);
    EXPECT_EQ(box.Messages()[1].text, "q");
    EXPECT_EQ(box.Messages()[1].caption, "c");
    EXPECT_EQ(box.Messages()[1].style, platform::kMessageYesNo | platform::kMessageIconQuestion);

    // Out of scope the previous box (the stderr printer) is back.
    testing::internal::CaptureStderr();
    platform::ShowMessage("after", "cap");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "cap: after\n");
    // Still 3 messages, so nothing reaches the recording box once its scope has ended.
    EXPECT_EQ(box.Messages().size(), 3u);
}

}  // namespace
