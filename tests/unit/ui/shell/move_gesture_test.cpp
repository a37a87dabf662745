/*
 * Checks when a press on the window turns into a move: at once if restored, or after enough
 * pointer travel if maximised, with at most one start per press.
 */
#include "ui/shell/move_gesture.h"

#include <gtest/gtest.h>

namespace tarvo::ui {
namespace {

constexpr int kDragDistance = 10;

TEST(MoveGesture, ARestoredWindowMovesAtThePress) {
  MoveGesture gesture;
  EXPECT_TRUE(gesture.press(false, {100, 100}));
  EXPECT_FALSE(gesture.moved({300, 300}, kDragDistance));
}

TEST(MoveGesture, AMaximisedWindowMovesOnceThePointerPassesTheDragDistance) {
  MoveGesture gesture;
  EXPECT_FALSE(gesture.press(true, {100, 100}));
  // The distances along both axes are added: 4 + 5 = 9 stays below 10, while 4 + 6 = 10 on the
  // next line starts the move.
  EXPECT_FALSE(gesture.moved({104, 105}, kDragDistance));
  EXPECT_TRUE(gesture.moved({104, 106}, kDragDistance));
  // The move has been handed out, so further travel must not start it again.
  EXPECT_FALSE(gesture.moved({150, 150}, kDragDistance));
}

TEST(MoveGesture, AReleaseOrADoubleClickEndsTheWait) {
  MoveGesture gesture;
  EXPECT_FALSE(gesture.press(true, {100, 100}));
  gesture.end();
  EXPECT_FALSE(gesture.moved({200, 200}, kDragDistance));
}

TEST(MoveGesture, APressOfTheRestoredWindowDropsAnEarlierWait) {
  MoveGesture gesture;
  EXPECT_FALSE(gesture.press(true, {100, 100}));
  EXPECT_TRUE(gesture.press(false, {100, 100}));
  EXPECT_FALSE(gesture.moved({200, 200}, kDragDistance));
}

}  // namespace
}  // namespace tarvo::ui
