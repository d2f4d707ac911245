#include "story/talk_kinds.h"

#include <array>

#include "content/remote_data_manager.h"

namespace nz {

namespace {
using Start = TalkKind::Start;
// type, start, screen, waits for the player, hides the chat box, may be skipped, asks over the
// line before.
constexpr std::array kKinds = {
    TalkKind{"", Start::Line, ScreenId::Novel, false, false, true, false},
    TalkKind{"choice", Start::QuestionDialog, ScreenId::Novel, true, false, false, true},
    TalkKind{"choice_climax", Start::ClimaxDialog, ScreenId::Novel, true, false, false, false},
    TalkKind{"etoki", Start::HandOver, ScreenId::Play, true, true, false, false},
};
}  // namespace

const TalkKind& KindOf(std::string_view type) {
  for (const TalkKind& k : kKinds)
    if (k.type == type) return k;
  return kKinds[0];
}

const TalkKind& KindOf(const Talk& talk) { return KindOf(talk.Type); }

ScreenId ScreenAt(const StoryPlace& place) {
  const Talk* talk =
      RemoteDataManager::GetTalk(place.SelectedChapter, place.CurrentSection, place.CurrentTalk);
  // Off the story (content that shrank): the picture puzzle, where every retry went before.
  return talk && KindOf(*talk).start == TalkKind::Start::HandOver ? KindOf(*talk).screen
                                                                  : ScreenId::Play;
}

}  // namespace nz
