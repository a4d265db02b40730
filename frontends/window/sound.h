// The speaker of the virtual PC as square waves: a beep, and tunes at the
// frequencies and lengths of the music macro language.
#pragma once

#include <SDL_audio.h>

#include <cstdint>
#include <iostream>
#include <string_view>
#include <vector>

#include "platform/music.h"

namespace frontends::window {

inline constexpr int sample_rate = 44100;

// The samples of a run of notes: a square wave at each note's frequency for
// its sounding part, then silence for its gap (a rest is all silence).
std::vector<std::int16_t> square_wave(const std::vector<platform::Note>& notes);
// The beep: 800 Hz for a quarter of a second.
std::vector<platform::Note> beep_notes();

// An audio device that plays queued samples. It is opened at the first sound,
// so that a run without sound never touches the audio system; when it cannot
// be opened, `notes` is told once that sound is off and every sound is left
// out. The sound library's own complaints on the way are kept quiet.
class Speaker {
 public:
  explicit Speaker(std::ostream& notes = std::cerr) : notes_(notes) {}
  ~Speaker();
  Speaker(const Speaker&) = delete;
  Speaker& operator=(const Speaker&) = delete;

  void beep();
  // A tune that does not parse is not played.
  void play(std::string_view tune);

 private:
  void queue(const std::vector<platform::Note>& notes);
  bool open();

  std::ostream& notes_;
  bool tried_ = false;
  bool audio_up_ = false;
  void* quieted_ = nullptr;  // the sound library, held while its complaints are kept quiet
  SDL_AudioDeviceID device_ = 0;
};

}  // namespace frontends::window
