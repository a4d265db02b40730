/*
 * Fills a Run from a run step's table and checks it against what the named program takes. read_run
 * starts from the course's prompts and colours, looks the program up, and then sets the variant,
 * arguments, records, wait and pictures in turn, reporting keys the program has no use for.
 * text_entry_fields turns fields into arguments, and program_checks comes last because it tests
 * the finished arguments. Many problems do not end the reading, so a Run may hold a 0 or a default
 * where the script was refused.
 */
#include "course/script_loader.h"

namespace controller::script_loading {

// --- Program runs ------------------------------------------------------------

Run Loader::base_run(std::string_view program) const {
  // Also used for the scenario set-up step, which has no table of its own. The loader's prompt and
  // colour members have to be filled before the call, since a Run takes them as they stand.
  Run run;
  run.program = program;
  run.prompt_list = prompts_;
  run.prompt_index = prompt_index_;
  run.colour_table = colours_;
  run.colour_override = override_;
  return run;
}

void Loader::read_run(const toml::table& table, Run& run) {
  reader_.only(table, {"id",          "title",        "subst",          "status_table",
                       "results",     "run",          "variant",        "args",
                       "fields",      "first",        "last",           "last_before",
                       "prompt_list", "prompt_index", "colour_table",   "colour_override",
                       "exit_wait",   "exit_prompt",  "pause_mode_add", "shared_picture"},
               "a run step");
  const auto name = reader_.text(table, "run");
  if (!name) return;
  // Set before the lookup so that a step with an unknown program still carries the name that
  // step_kind_name shows. It replaces the whole Run, so nothing may be filled in earlier.
  run = base_run(*name);
  const std::size_t run_line = key_line(table, "run");
  const ProgramInfo* program = find_program(*name);
  if (!program) {
    std::string known;
    for (const ProgramInfo& p : programs())
      known += (known.empty() ? "" : ", ") + std::string(p.name);
    reader_.fail(run_line,
                 "unknown program " + in_quotes(*name) + " (the programs: " + known + ")");
    return;
  }
  const std::string who(program->name);
  // Says nothing if the table lacks the key, so callers need not test first.
  const auto refuse = [&](std::string_view key, const std::string& why) {
    if (table.contains(key)) reader_.fail(key_line(table, key), std::string(key) + ": " + why);
  };

  // module_arg(1): the variant, or the field count of text-entry.
  std::string variant;
  if (const toml::node* node = table.get("variant")) {
    if (program->variants.empty()) {
      refuse("variant",
             who + (who == "text-entry" ? " takes fields, not a variant" : " has no variants"));
    } else if (const auto number = reader_.integer(*node, "variant", -1000000, 1000000)) {
      // Variants are compared as text, and going through the integer first gives one spelling: 0x2
      // and 2 both become "2".
      variant = std::to_string(*number);
      if (std::find(program->variants.begin(), program->variants.end(), variant) ==
          program->variants.end())
        reader_.fail(*node, who + " has no variant " + variant +
                                " (variants: " + join(program->variants) + ")");
    }
  } else if (!program->variants.empty()) {
    reader_.fail(run_line, who + " needs a variant: " + join(program->variants));
  }
  run.args[1] = variant;
  // args begins at 2 because slot 1 is taken by the variant or the field count. An integer is
  // stored in decimal, so { 2 = 7 } and { 2 = "7" } give the same argument.
  for (const auto& [n, node] : reader_.numbered(table, "args", 2, 30)) {
    if (node->is_integer()) {
      run.args[static_cast<std::size_t>(n)] = std::to_string(node->value<long long>().value_or(0));
    } else if (const auto text = reader_.text(*node, "args[" + std::to_string(n) + "]")) {
      run.args[static_cast<std::size_t>(n)] = *text;
    }
  }
  if (who == "text-entry") {
    refuse("args", "text-entry takes fields");
    text_entry_fields(table, run);
  } else {
    refuse("fields", "only text-entry takes fields");
  }
  run.start_pause = performs_start_pause(*program, variant);

  // Records.
  const bool reads = program->records != Records::none;
  if (!reads) {
    for (const std::string_view key : {"first", "last", "last_before"})
      refuse(key, who + " reads no lesson text");
  } else {
    const auto first = record(table, "first");
    if (table.contains("last") && table.contains("last_before"))
      reader_.fail(key_line(table, "last_before"), "give last or last_before, not both");
    // Tests for the key and not the value, so a label that gave no record is not also called
    // missing.
    const bool has_last = table.contains("last") || table.contains("last_before");
    const auto last =
        table.contains("last") ? record(table, "last") : record(table, "last_before", true);
    if (!table.contains("first")) reader_.fail(run_line, who + " needs first (a label)");
    if (program->records == Records::first_last && !has_last)
      reader_.fail(run_line, who + " needs last or last_before (a label)");
    if (program->records == Records::first) refuse("last", who + " does not read last_record");
    if (first) run.first_record = *first;
    if (last) run.last_record = *last;
    // Compared when both records were found. Equal records pass: 12 to 12 is accepted, 12 to 11 is
    // reported.
    if (first && last && *last < *first)
      reader_.fail(key_line(table, table.contains("last") ? "last" : "last_before"),
                   "the last record (" + std::to_string(*last) + ") comes before the first (" +
                       std::to_string(*first) + ")");
  }

  // Prompts and colours over the course's.
  read_prompts(table, run.prompt_list);
  // An absent or refused index leaves the course's value from base_run in place.
  if (const auto index = reader_.integer(table, "prompt_index", 0, 9))
    run.prompt_index = static_cast<int>(*index);
  read_colours(table, run.colour_table);
  if (const auto colour_override = reader_.boolean(table, "colour_override"))
    run.colour_override = *colour_override;

  // The wait handed back.
  const bool no_prompt = who == "picture-text-page" && run.args[4] == "NOPROMPT";
  if (program->hands_back != HandsBack::wait || no_prompt) {
    const std::string why = no_prompt ? "with NOPROMPT picture-text-page hands back no wait"
                                      : who + " hands back no wait";
    refuse("exit_wait", why);
    refuse("exit_prompt", why);
  }
  Wait exit_wait = Wait::none;
  if (const auto wait = reader_.text(table, "exit_wait")) {
    if (const auto named = wait_named(*wait))
      exit_wait = *named;
    else
      reader_.fail(key_line(table, "exit_wait"),
                   "exit_wait takes none, space, any or space-or-quit, not " + in_quotes(*wait));
  }
  // The enumerator's own number is stored, so reordering Wait would change the mode. Without
  // exit_wait, or after an unknown name, it is the number of none.
  run.exit_pause_mode = static_cast<int>(exit_wait);
  if (const auto prompt = reader_.text(table, "exit_prompt", 38)) {
    run.exit_prompt = *prompt;
    // An empty exit_prompt is accepted without a wait, as it holds nothing to show.
    if (exit_wait == Wait::none && !prompt->empty())
      reader_.fail(key_line(table, "exit_prompt"),
                   "exit_prompt needs an exit_wait other than none");
  }
  if (program->pause_mode_add) {
    run.pause_mode_add =
        static_cast<int>(reader_.integer(table, "pause_mode_add", -15, 15).value_or(0));
  } else {
    refuse("pause_mode_add", "only classification-drill adds pause_mode_add");
  }

  // Pictures and the arguments the programs take as numbers.
  if (who == "picture-text-page") {
    if (const auto picture_name = reader_.text(table, "shared_picture")) {
      // The flag is set together with the picture, once read_picture has given one.
      if (auto picture = read_picture(key_line(table, "shared_picture"), *picture_name + ".scr",
                                      frame::cells::shared_picture.size, "the shared_picture")) {
        run.has_shared_picture = true;
        run.shared_picture = std::move(*picture);
      }
    }
  } else {
    refuse("shared_picture", "only picture-text-page draws the shared_picture");
  }
  program_checks(table, who, variant, run);
}

void Loader::text_entry_fields(const toml::table& table, Run& run) {
  const toml::array* fields = reader_.array(table, "fields");
  // Null covers both a missing key and one of the wrong type; the reader has reported the second,
  // so just the first is reported here.
  if (!fields) {
    if (!table.contains("fields"))
      reader_.fail(key_line(table, "run"), "text-entry needs fields: [[row, column, width], ...]");
    return;
  }
  if (fields->empty() || fields->size() > 9) {
    reader_.fail(*fields, "text-entry takes 1 to 9 fields");
    return;
  }
  run.args[1] = std::to_string(fields->size());
  // Each field takes three slots: the first fills 2 to 4, the second 5 to 7, and the ninth 26 to
  // 28, which stays within the 30 that args may number.
  std::size_t at = 2;
  for (const toml::node& node : *fields) {
    const toml::array* field = node.as_array();
    if (!field || field->size() != 3) {
      reader_.fail(node, "a field is [row, column, width]");
      // Passes over the slots of a malformed field so that later fields keep theirs.
      at += 3;
      continue;
    }
    const auto row = reader_.integer((*field)[0], "a field's row", 1, 25);
    const auto column = reader_.integer((*field)[1], "a field's column", 1, 40);
    const auto width = reader_.integer((*field)[2], "a field's width", 1, 40);
    // The text needs one cell after it. Column 10 with width 30 takes 10 to 39 plus cell 40 and
    // passes; column 11 would reach 41 and is reported.
    if (row && column && width && *column + *width > 40)
      reader_.fail(node, "the field runs to column " + std::to_string(*column + *width) +
                             " (its text and one cell more) of the 40-column screen");
    // A refused number is stored as 0; its problem is already recorded.
    run.args[at] = std::to_string(row.value_or(0));
    run.args[at + 1] = std::to_string(column.value_or(0));
    run.args[at + 2] = std::to_string(width.value_or(0));
    at += 3;
  }
}

void Loader::program_checks(const toml::table& table, const std::string& who,
                            const std::string& variant, const Run& run) {
  const std::size_t line = key_line(table, "run");
  const auto arg_line = [&]() { return key_line(table, "args"); };
  const auto arg = [&](int n) -> const std::string& {
    return run.args[static_cast<std::size_t>(n)];
  };
  // The whole text has to be a number: an empty argument, "4 " and "+4" fail, so these tests also
  // catch an argument left out.
  const auto whole = [](const std::string& text, long long low, long long high) {
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= low &&
           value <= high;
  };
  // A picture the program always loads is checked at the run's line, one
  // that args names at the args line.
  const auto picture = [&](const std::string& name, std::size_t capacity, const std::string& buffer,
                           std::size_t at = 0) {
    // The return value is dropped, as the call is made for the checking alone. An at of 0 stands
    // for the run's line.
    read_picture(at ? at : line, name, capacity, buffer);
  };
  if (who == "dialogue-review" && variant == "1" && !whole(arg(2), 0, 4))
    reader_.fail(arg_line(),
                 "dialogue-review 1 needs args 2: the exercise number 0 to 4 (its "
                 "answer goes to saved_answer of that number)");
  if (who == "picture-response") {
    if (!arg(2).empty())
      picture(arg(2) + ".scr", 7402, "picture-response's left picture", arg_line());
    if (!arg(3).empty())
      picture(arg(3) + ".scr", 4002, "picture-response's right picture", arg_line());
    // RESP4 passes, RESP and RESP12 are reported, and text that does not begin with RESP is not
    // checked.
    if (arg(5).starts_with("RESP") && !(arg(5).size() == 5 && arg(5)[4] >= '0' && arg(5)[4] <= '4'))
      reader_.fail(arg_line(), "args 5: RESP and one digit 0 to 4 (the saved_answer shown)");
  }
  if (who == "face-selection")
    for (const char* face : {"man1", "man2", "man3", "fem1", "fem2", "fem3"})
      picture(std::string(face) + ".scr", 1002, "face-selection's");
  if (who == "picture-set-page")
    for (const char* name : {"vagu", "spec", "cont", "nega"})
      picture(std::string(name) + ".scr", 702, "picture-set-page's");
  if (who == "picture-text-page") {
    picture("VEKO.SCR", 102, "picture-text-page's");
    // Without args the problem goes to the line of run, since key_line would fall back to the
    // table's own line.
    if (!whole(arg(2), 1, 25) || !whole(arg(3), 1, 40))
      reader_.fail(table.contains("args") ? arg_line() : line,
                   "picture-text-page needs args 2 (the text's first row, 1 to 25) and 3 (its "
                   "column, 1 to 40)");
    if (!arg(4).empty() && arg(4) != "NOPROMPT")
      reader_.fail(arg_line(), "args 4 takes NOPROMPT or nothing");
  }
  if (who == "visit-counter") {
    if (!whole(arg(3), 12, 30))
      reader_.fail(table.contains("args") ? arg_line() : line,
                   "visit-counter needs args 3: the status entry to set, 12 to 30");
    // C is compared first because whole would refuse it as no number.
    if (arg(2) != "C" && !whole(arg(2), 0, 32767))
      reader_.fail(table.contains("args") ? arg_line() : line,
                   "visit-counter needs args 2: \"C\" (count afresh) or the threshold");
  }
}

std::string Loader::join(std::span<const std::string_view> names) {
  std::string out;
  for (const std::string_view name : names) out += (out.empty() ? "" : ", ") + std::string(name);
  return out;
}

}  // namespace controller::script_loading
