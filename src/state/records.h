#pragma once
// What the screens share during a run, split by owner: each record is written by one side and
// read by the others, and every one of them is reached through the scene by its type
// (Record<StoryPlace>(*this)), never through a manager's fields.
#include <cstdint>
#include <string>
#include <vector>

#include "ui/play_gate.h"

namespace nz {

// Where the story is and how far the player got. Written by the story screen and the screens
// that move the story on (the chapter list, the retry); the resume point by the progress
// operations (GameManager), which keep it in the preference store.
struct StoryPlace {
  int32_t SelectedChapter = 0;    // index into the chapter array
  int32_t CurrentSection = 0;     // index within the chapter
  int32_t CurrentTalk = 0;        // index within the section
  int32_t LastPlayedChapter = 0;  // furthest position reached
  int32_t LastPlayedSection = 0;
  int32_t LastPlayedTalk = 0;
  std::vector<std::string> LogData;  // backlog lines (rich text)
  // The line behind each backlog entry, in step with LogData (chapter -1: a choice's answer).
  struct LogTalk {
    int32_t chapter = -1, section = -1, talk = -1;
  };
  std::vector<LogTalk> LogTalks;
};

// The run's own progress and the intentions one screen hands to the next. Owned by
// GameManager (start-up and the save file); the screens set the hand-over flags.
struct Progress {
  bool IsBGM = false;
  bool IsFirstOpen = true;  // the opening has not been shown in this run
  bool IsTutorialPlayed = false;
  bool IsReviewDone = false;  // save file only; the review that counts is a preference
  bool IsRetry = false;       // the next puzzle entry is a retry
  bool IsPass = false;
  bool PlayContinue = false;
  int32_t ReviewCount = 0;  // questions shown since the last review request
  int32_t HintCount = 0;    // in-memory counter written to the save file
  int32_t IsReview = 0;
};

// How many times each ad moment has come round, against the content's thresholds, and the
// rectangles last drawn. Owned by the ad side; GameManager clears them at start-up.
struct AdCounters {
  int32_t RewardCount = 0;
  int32_t InterstitialCount = 0;
  int32_t InterstitialCount2nd = 0;
  std::string InterstitialTrigger;  // "good", "bad" or empty
  int32_t TrapCount = 0;
  int32_t TrapCount2nd = 0;
  int32_t QATrapCount = 0;
  int32_t CurrentRectangle = 0;
  int32_t CurrentTrapRectangle = 0;
};

// The game manager's scene settings, read once from the scene file.
struct GameSettings {
  bool isAdmobDebugMode = false;
  bool OnMaxDebugMode = false;
  bool isDebugMode = true;
  std::string QandAData;  // the questionnaire JSON text (scene setting "QandAData": resource path)
  std::vector<std::string> GradeImageList;  // sprite paths, one per grade
  std::vector<std::string> GradeNameList;
};

}  // namespace nz
