// What every window system's keyboard is built from: the letters of the texts, and the order of
// page 1's controls.
#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "base/texts.h"
#include "base/ui_ids.h"
#include "wizard/logic/dialogs.h"
#include "wizard/logic/mnemonics.h"
#include "wizard/logic/wizard_texts.h"

namespace stb::wizard {
namespace {

namespace st = stb::text;

TEST(Mnemonics, EachTextOnViewTogetherHasALetterOfItsOwn) {
  const std::string_view texts[] = {
      st::kBack,           st::kNext,      st::kFinish,    st::kCancel,
      st::kFileLabel,      st::kPortLabel, st::kTypeLabel, text::kUpgradeModeLabel,
      text::kDumpModeLabel};
  std::set<char32_t> letters;
  for (std::string_view t : texts) {
    SCOPED_TRACE(t);
    const std::optional<char32_t> letter = MnemonicLetter(t);
    ASSERT_TRUE(letter.has_value());
    EXPECT_TRUE(letters.insert(*letter).second) << "the letter is taken";
    // The marked text reads as the written one, one '&' before a letter of it.
    const std::string marked = WithMnemonic(t);
    EXPECT_EQ(marked.size(), t.size() + 1);
    EXPECT_EQ(WithoutMnemonic(marked), t);
  }
  // Texts without a letter stay as they are; an ampersand of their own shows as one.
  EXPECT_FALSE(MnemonicLetter(st::kTransferFailed).has_value());
  EXPECT_EQ(WithMnemonic("..."), "...");
  EXPECT_EQ(WithMnemonic("A & B"), "A && B");
  EXPECT_EQ(WithoutMnemonic("A && B"), "A & B");
}

TEST(Mnemonics, TheLetterIsTheOneUnderlined) {
  EXPECT_EQ(WithMnemonic(st::kBack), "<&Назад");
  EXPECT_EQ(MnemonicLetter(st::kBack), U'н');
  EXPECT_EQ(WithMnemonic(text::kDumpModeLabel), "Вив&антаження");
  EXPECT_EQ(MnemonicLetter(text::kDumpModeLabel), U'а');
}

TEST(SourceDialog, ListsItsControlsInReadingOrderEachLabelBeforeItsControl) {
  const DialogTemplate& page = FindDialog(kDlgSource);
  std::vector<const ControlTemplate*> keyboard;  // the controls Tab visits
  for (const ControlTemplate& c : page.controls)
    if (c.kind == ControlKind::Edit || c.kind == ControlKind::PushButton ||
        c.kind == ControlKind::ComboBox || c.kind == ControlKind::RadioButton)
      keyboard.push_back(&c);
  // Top to bottom; on one line (the two modes sit a unit apart), left to right.
  EXPECT_TRUE(std::is_sorted(keyboard.begin(), keyboard.end(), [](const auto* a, const auto* b) {
    if (std::abs(a->rect.y - b->rect.y) > 2) return a->rect.y < b->rect.y;
    return a->rect.x < b->rect.x;
  }));
  // A label with a letter comes just before the control it names.
  const auto at = [&](int id) {
    return std::find_if(page.controls.begin(), page.controls.end(),
                        [&](const ControlTemplate& c) { return c.id == id; });
  };
  for (const auto& [label, control] :
       {std::pair{st::kFileLabel, kIdcPath}, std::pair{st::kPortLabel, kIdcPortList},
        std::pair{st::kTypeLabel, kIdcTypeList}}) {
    SCOPED_TRACE(label);
    const auto named = at(control);
    ASSERT_NE(named, page.controls.begin());
    EXPECT_EQ(std::prev(named)->text, label);
  }
}

}  // namespace
}  // namespace stb::wizard
