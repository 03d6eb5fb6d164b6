// NSoundSprite: the image object (type sound_cg) that follows the loudness of an audio object's sound, such as a
// mouth that moves with a voice: every `_judge_next_frame_time` ms it measures the followed player's amplitude
// a little ahead of the play position and shows the image of the matching threshold, at once or as a
// cross-fade lasting the interval. Made by the `sound_cg` command.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "80.Obj/00/StateObj.h"
#include "Common.h"

namespace pugi {
class xml_node;
}

namespace qor {

class CSpriteBuffer;

struct sSoundSprite : NState_Abstract {
  // The components of every sound sprite state, in order after the node.
  sSoundSprite();
};

class NSoundSprite : public StateObj<sSoundSprite> {
 public:
  struct info {
    int32_t min_amplitude = 0;
    tstring filepath;
  };

  explicit NSoundSprite(const tstring& name);
  ~NSoundSprite() override;

  // A new sound sprite following the audio object of that name (which may not exist yet), showing its default
  // image; empty (logged) for a name held by a non-audio object, fewer than two images, no image with a
  // threshold of 0 or more, or an image that cannot be loaded. The caller places and registers it.
  static std::shared_ptr<NSoundSprite> Create(const tstring& name, const tstring& sound_obj_name,
                                              int32_t judge_next_frame_time, int32_t judge_relative_offset_ms,
                                              const std::vector<info>& infos, int32_t transition_type);
  // The sound sprite a saved `obj` element describes; empty (a failed check) when the element cannot be read.
  static std::shared_ptr<NSoundSprite> CreateFromData(pugi::xml_node obj_node);

  // Shows the image with the smallest threshold of 0 or more; false (a failed check) without one.
  bool LoadDefaultTexture();
  // The image for an amplitude: the largest threshold not above it, else the smallest threshold.
  const tstring& ImageForAmplitude(int32_t amplitude) const;

  void Update() override;
  void Render() override;
  void SaveToData(pugi::xml_node obj_node) override;

  const std::map<int32_t, tstring>& GetImageThresholds() const { return _image_thresholds; }
  const tstring& GetSoundObjName() const { return _sound_obj_name; }
  int32_t GetJudgeInterval() const { return _judge_next_frame_time; }
  int32_t GetRelativeOffsetMs() const { return _judge_relative_offset_ms; }
  int32_t GetTransitionType() const { return _transition_type; }
  const std::shared_ptr<NObj>& GetFollowed() const { return _followed; }

 private:
  // Drops a followed object that no longer runs and looks the name up again; true when one is held.
  bool FindFollowed();
  // Shows the image unless it is already the one shown.
  bool ShowImage(const tstring& image);

  std::map<int32_t, tstring> _image_thresholds;
  tstring _sound_obj_name;
  std::shared_ptr<NObj> _followed;
  int32_t _judge_next_frame_time = 0;
  float _time_passed_since_texture_change = 0;
  int32_t _judge_relative_offset_ms = 0;
  int32_t _transition_type = 0;
  std::shared_ptr<CSpriteBuffer> _sprite_buffer;
};

}  // namespace qor
