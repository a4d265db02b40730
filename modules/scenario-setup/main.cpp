// Scenario setup: turns the learner's scenario cells into the substitution
// texts of the lesson texts (pronoun, offer word, names) and hands back at
// once. No screen, no pause, no quit test; pause_mode and prompt_pos come back
// as the controller left them.
#include "frame/module.h"

namespace {

using namespace frame::cells;

struct ScenarioSetup {
  std::string pronoun;
  std::string offer_word;

  // The offer indicator is kept in scenario_7, the one scenario cell no other
  // program reads: "P" for a product, anything else for a service.
  void run(frame::Block& block) {
    pronoun = block.str(scenario_9) == "F" ? "her" : "his";
    offer_word = block.str(scenario_7) == "P" ? "product" : "service";
    block.set(subst[2], block.str(scenario_8));
    block.set(subst[3], block.str(scenario_3));
    block.set(subst[4], block.str(scenario_1));
    block.set(subst[5], block.str(scenario_6));
    block.set(subst[6], pronoun);
    block.set(subst[7], offer_word);
    block.set(subst[8], block.str(scenario_2));
  }
};

}  // namespace

int main() {
  frame::run_module({"scenario-setup", frame::StartPause::none, frame::HandBack::none},
                    [](frame::Context& context) { ScenarioSetup{}.run(context.block); });
}
