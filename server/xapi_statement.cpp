/*
 * Builds the JSON of a statement from a run and an event, and makes the UUIDs and times that
 * callers pass in. statement() first writes what every verb shares, then a switch adds the object,
 * the result and any context of the one verb; the context is kept apart until the switch is done
 * with it. Activity ids grow from one another: origin and course, then step, then answer, each
 * name escaped as one path segment. Nothing is remembered between calls, and statement() makes up
 * no id or time itself, so equal arguments give an equal statement.
 */
#include "server/xapi_statement.h"

#include <curl/curl.h>
#include <uuid/uuid.h>

#include <array>
#include <chrono>
#include <ctime>
#include <memory>

namespace server::xapi {

namespace {

using nlohmann::json;

constexpr std::string_view verb_base = "http://adlnet.gov/expapi/verbs/";
constexpr std::string_view cmi5 = "https://w3id.org/xapi/cmi5/";

std::string_view verb_name(Verb verb) {
  switch (verb) {
    case Verb::launched:
      return "launched";
    case Verb::initialized:
      return "initialized";
    case Verb::answered:
      return "answered";
    case Verb::progressed:
      return "progressed";
    case Verb::completed:
      return "completed";
    case Verb::passed:
      return "passed";
    case Verb::failed:
      return "failed";
    case Verb::terminated:
      return "terminated";
  }
  return "";
}

// The verbs the cmi5 profile defines: their statements carry its category.
bool cmi5_defined(Verb verb) {
  // Written as the exceptions: a verb added to the enum counts as defined by cmi5 until it is
  // named here.
  return verb != Verb::answered && verb != Verb::progressed;
}

// A path segment of an activity id: the name's bytes with every one but
// letters, digits and -._~ written as %XX.
std::string segment(const std::string& name) {
  // libcurl allocates the text, so curl_free has to release it. A slash in a name becomes %2F and
  // so cannot add a level to the path.
  const std::unique_ptr<char, void (*)(void*)> escaped(
      curl_easy_escape(nullptr, name.c_str(), static_cast<int>(name.size())), curl_free);
  return escaped ? std::string(escaped.get()) : std::string();
}

std::string duration(std::int64_t seconds) {
  // A negative time, such as Event's default of -1, becomes PT0S. Seconds are not carried into
  // minutes: 125 gives PT125S.
  return "PT" + std::to_string(seconds < 0 ? 0 : seconds) + "S";
}

json language_map(const std::string& text) {
  return json{{"en-US", text}};
}

}  // namespace

std::string course_activity(const CourseRun& run) {
  return run.origin + "/courses/" + segment(run.course);
}

std::string step_activity(const CourseRun& run, const std::string& step) {
  return course_activity(run) + "/steps/" + segment(step);
}

json statement(const CourseRun& run, const Event& event, const std::string& id,
               const std::string& timestamp) {
  const std::string name(verb_name(event.verb));
  json out{
      {"id", id},
      {"timestamp", timestamp},
      {"actor",
       {{"objectType", "Agent"}, {"account", {{"homePage", run.origin}, {"name", run.learner}}}}},
      {"verb", {{"id", std::string(verb_base) + name}, {"display", language_map(name)}}},
  };
  // The object of most verbs, but the parent of an answer, whose object is the answered cell.
  const json course{
      {"objectType", "Activity"},
      {"id", course_activity(run)},
      {"definition",
       {{"name", language_map(run.course_title.empty() ? run.course : run.course_title)},
        {"type", "http://adlnet.gov/expapi/activities/lesson"}}}};
  json context{{"registration", run.registration},
               {"extensions", {{std::string(cmi5) + "context/extensions/sessionid", run.session}}}};
  if (!event.step.empty()) context["extensions"][run.origin + "/xapi/extensions/step"] = event.step;
  json categories = json::array();
  if (cmi5_defined(event.verb))
    categories.push_back({{"id", std::string(cmi5) + "context/categories/cmi5"}});
  if (event.verb == Verb::completed || event.verb == Verb::passed || event.verb == Verb::failed)
    categories.push_back({{"id", std::string(cmi5) + "context/categories/moveon"}});
  // Left out when empty, as for answered and progressed; completed, for one, carries both
  // categories.
  if (!categories.empty()) context["contextActivities"]["category"] = categories;

  switch (event.verb) {
    case Verb::answered: {
      const std::string title = event.step_title.empty() ? event.step : event.step_title;
      // Cell saved_answer[1] at step 3 of course demo ends in
      // /courses/demo/steps/3/answers/saved_answer%5B1%5D.
      out["object"] = {{"objectType", "Activity"},
                       {"id", step_activity(run, event.step) + "/answers/" + segment(event.cell)},
                       {"definition",
                        {{"name", language_map(title + ": " + event.cell)},
                         {"type", "http://adlnet.gov/expapi/activities/cmi.interaction"},
                         {"interactionType", "fill-in"}}}};
      // The array is spelled out because braces around a single json value may be read as a copy
      // of it instead of a list.
      context["contextActivities"]["parent"] = json::array({course});
      out["result"] = {{"response", event.response}};
      break;
    }
    case Verb::progressed:
      out["object"] = course;
      // The percentage is copied unchecked, so the caller must have set it for this verb.
      out["result"] = {
          {"extensions", {{std::string(cmi5) + "result/extensions/progress", event.progress}}}};
      break;
    case Verb::launched:
      out["object"] = course;
      context["extensions"][std::string(cmi5) + "context/extensions/launchmode"] = "Normal";
      context["extensions"][std::string(cmi5) + "context/extensions/moveon"] =
          event.passed_moves_on ? "CompletedAndPassed" : "Completed";
      context["extensions"][std::string(cmi5) + "context/extensions/launchurl"] =
          run.origin + "/?course=" + segment(run.course);
      break;
    case Verb::initialized:
      out["object"] = course;
      break;
    case Verb::completed:
      out["object"] = course;
      out["result"] = {{"completion", true}, {"duration", duration(event.seconds)}};
      break;
    case Verb::passed:
    case Verb::failed:
      out["object"] = course;
      out["result"] = {{"success", event.verb == Verb::passed},
                       {"duration", duration(event.seconds)}};
      break;
    case Verb::terminated:
      out["object"] = course;
      out["result"] = {{"duration", duration(event.seconds)}};
      break;
  }
  // Comes last, since the assignment copies the context and the switch still adds to it.
  out["context"] = context;
  return out;
}

std::string new_uuid() {
  uuid_t bytes{};
  uuid_generate_random(bytes);
  // 36 characters and the closing zero.
  std::array<char, 37> text{};
  uuid_unparse_lower(bytes, text.data());
  return std::string(text.data());
}

std::string timestamp_now() {
  const auto now = std::chrono::system_clock::now();
  // Seconds and milliseconds come from one reading of the clock, so they cannot disagree. The
  // remainder is padded to three digits: 45 ms is written .045Z.
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  std::array<char, 32> text{};
  const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S", &utc);
  std::array<char, 8> millis{};
  std::snprintf(millis.data(), millis.size(), ".%03dZ", static_cast<int>(ms % 1000));
  return std::string(text.data(), length) + millis.data();
}

}  // namespace server::xapi
