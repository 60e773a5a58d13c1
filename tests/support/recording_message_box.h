// A message box that records every box and answers from a script, then with the first button of
// the style.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "toolkit/message_box.h"

namespace pelmark::support {

class RecordingMessageBox final : public toolkit::MessageBoxService {
 public:
  struct Shown {
    std::string Text;
    int Style = 0;
    std::string Title;
  };

  int Show(const std::string& text, int style = toolkit::kOkOnly, const std::string& title = {}) override {
    shown.push_back(Shown{text, style, title});
    if (whileShown) whileShown();
    if (answers.empty()) return toolkit::FirstButtonResult(style);
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }

  std::vector<Shown> shown;
  std::deque<int> answers;           // taken in order, one per box
  std::function<void()> whileShown;  // runs while a box is up, as the modal loop would
};

}  // namespace pelmark::support
