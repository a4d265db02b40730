#include "frontends/window/sound.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cmath>
#include <exception>

namespace frontends::window {

namespace {

constexpr std::int16_t amplitude = 6000;

// The ALSA library reports every step of a failed open on standard error
// ("ALSA lib ..."), eight lines on a machine without a sound card. SDL loads
// it by name; loaded here first, under the same name, it is the same library,
// and its reports go to a handler that drops them.
extern "C" void drop_report(const char*, int, const char*, int, const char*, ...) {}
using ReportHandler = void (*)(const char*, int, const char*, int, const char*, ...);
using SetReportHandler = int (*)(ReportHandler);

void* quiet_alsa() {
  void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return nullptr;
  const auto set = reinterpret_cast<SetReportHandler>(dlsym(library, "snd_lib_error_set_handler"));
  if (set == nullptr) {
    dlclose(library);
    return nullptr;
  }
  set(drop_report);
  return library;
}

}  // namespace

std::vector<std::int16_t> square_wave(const std::vector<platform::Note>& notes) {
  std::vector<std::int16_t> samples;
  for (const platform::Note& note : notes) {
    const auto sounding = static_cast<std::size_t>(std::lround(note.seconds * sample_rate));
    const auto silent = static_cast<std::size_t>(std::lround(note.gap * sample_rate));
    for (std::size_t i = 0; i < sounding; ++i) {
      if (note.frequency <= 0) {
        samples.push_back(0);
        continue;
      }
      // The half period the sample falls in decides its sign.
      const double phase = std::fmod(static_cast<double>(i) * note.frequency / sample_rate, 1.0);
      samples.push_back(phase < 0.5 ? amplitude : static_cast<std::int16_t>(-amplitude));
    }
    samples.insert(samples.end(), silent, 0);
  }
  return samples;
}

std::vector<platform::Note> beep_notes() {
  return {platform::Note{800, 0.25, 0}};
}

Speaker::~Speaker() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  if (audio_up_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  if (quieted_ != nullptr) dlclose(quieted_);
}

bool Speaker::open() {
  if (tried_) return device_ != 0;
  tried_ = true;
  quieted_ = quiet_alsa();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    notes_ << "course play: sound is off (" << SDL_GetError() << ")\n";
    return false;
  }
  audio_up_ = true;
  SDL_AudioSpec wanted{};
  wanted.freq = sample_rate;
  wanted.format = AUDIO_S16SYS;
  wanted.channels = 1;
  wanted.samples = 1024;
  wanted.callback = nullptr;  // samples are queued
  device_ = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
  if (device_ == 0) {
    notes_ << "course play: sound is off (no audio device: " << SDL_GetError() << ")\n";
    return false;
  }
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void Speaker::beep() {
  queue(beep_notes());
}

void Speaker::play(std::string_view tune) {
  try {
    queue(platform::parse_tune(tune));
  } catch (const std::exception&) {
    // The program checked the tune before it queued it; a damaged one is left out.
  }
}

void Speaker::queue(const std::vector<platform::Note>& notes) {
  if (!open()) return;
  const std::vector<std::int16_t> samples = square_wave(notes);
  SDL_QueueAudio(device_, samples.data(),
                 static_cast<Uint32>(samples.size() * sizeof(std::int16_t)));
}

}  // namespace frontends::window
