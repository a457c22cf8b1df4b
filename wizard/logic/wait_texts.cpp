#include "wizard/logic/wait_texts.h"

namespace stb::wizard {

int SecondsLeft(std::chrono::nanoseconds left) {
  if (left.count() <= 0) return 0;
  const auto whole = std::chrono::ceil<std::chrono::seconds>(left);
  return static_cast<int>(whole.count());
}

std::string PauseStatusText(RunPause::Kind kind, int secondsLeft, int receiversDone) {
  const std::string when = std::to_string(secondsLeft) + " с";
  const std::string next = kind == RunPause::Kind::NextReceiver
                               ? "Наступний ресівер — через " + when + "."
                               : "Повернення до вибору файлу — через " + when + ".";
  return "Ресівер перезавантажується. " + next +
         " Оновлено за сеанс: " + std::to_string(receiversDone) + ".";
}

std::string PortHintText(std::string_view port) {
  return "Ресівер не відповідає на порту " + std::string(port) +
         ". Перевірте, чи це той порт, чи під'єднано кабель і чи ввімкнено живлення ресівера.";
}

}  // namespace stb::wizard
