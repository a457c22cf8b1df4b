// The application's title: the program file's name without its folder and extension.
#include "wizard/logic/wizard_app.h"

#include <gtest/gtest.h>

namespace stb::wizard {
namespace {

TEST(WizardApp, TitleIsTheProgramFileNameWithoutExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin/stbflash-wizard", "stbflash-wizard"},
      {"C:\\Tools\\stbflash-wizard.exe", "stbflash-wizard"},
      {"./build/wizard/stbflash.wizard.exe", "stbflash.wizard"},
      {"stbflash-wizard", "stbflash-wizard"},
      {"/opt/.hidden", ".hidden"},
  };
  for (const auto& [path, title] : cases) EXPECT_EQ(ApplicationTitle(path), title) << path;
  EXPECT_EQ(CWizardApp("/usr/local/bin/upgrade.exe").Title(), "upgrade");
}

}  // namespace
}  // namespace stb::wizard
