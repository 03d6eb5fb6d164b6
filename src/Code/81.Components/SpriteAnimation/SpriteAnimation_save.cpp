// CSpriteAnimationCtrl's save node "CSpriteAnimationCtrl" and its reading back. The frames an object plays are
// saved with it (older saves without them load anim_name again), and so is a running image transition.
#include <fmt/xchar.h>

#include <pugixml.hpp>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "81.Components/SpriteAnimation/SpriteAnimation.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "89.Misc/Helper_path.h"
#include "89.Misc/Helper_xml.h"
#include "90.Utility/Xml/SavedNumbers.h"

namespace qor {

using namespace SpriteAnimationDetail;

// Writes the component's state into an XML node and builds a component back from it. SaveToData
// stores the fields as attributes and leaves the frame list to SaveFrames. CreateFromData restores
// the picture first, from the saved frames or by loading the name, because that step resets the
// playback counters and direction; the counters, the shown frame and the elapsed time follow in
// that order. A transition saved with its two frames goes on through ResumeImageTransition; any
// other comes back finished, and a script that waited for it is released at the first update.
void CSpriteAnimationCtrl::SaveFrames(pugi::xml_node node) const {
  // A plain image gets no anim_frames element, and CreateFromData takes its absence as the sign to
  // load anim_name instead.
  if (_data.anim_vec.empty()) return;
  pugi::xml_node frames = node.append_child("anim_frames");
  frames.append_attribute("anim_type").set_value(static_cast<int>(_data.anim_type));
  for (const AnimFrame& frame : _data.anim_vec) {
    pugi::xml_node saved = frames.append_child("frame");
    // A held texture is saved by its file path, a frame without one by its name.
    // RestoreSavedFrames sends both forms through GetFilepathFromValue, as FrameTexture does with
    // the names the frames keep.
    const tstring texture = frame.texture_cached ? frame.texture_cached->getFilepathFromQorRoot() : frame.texture_name;
    saved.append_attribute("texture").set_value(NHelperXML::ToXmlText(texture).c_str());
    NHelperXML::SetSavedNumber(saved.append_attribute("x"), frame.sub_uv[0]);
    NHelperXML::SetSavedNumber(saved.append_attribute("y"), frame.sub_uv[1]);
    NHelperXML::SetSavedNumber(saved.append_attribute("w"), frame.sub_uv[2]);
    NHelperXML::SetSavedNumber(saved.append_attribute("h"), frame.sub_uv[3]);
    // The expression itself is saved, not its milliseconds, so it is evaluated again in the loaded
    // game whenever the frame starts.
    saved.append_attribute("time").set_value(NHelperXML::ToXmlText(frame.time).c_str());
    saved.append_attribute("time_multiplier").set_value(frame.time_multiplier);
  }
}

bool CSpriteAnimationCtrl::RestoreSavedFrames(pugi::xml_node frames_node) {
  // This takes the place of loadTextureFromFile for saves with frames, so it has to set the same
  // default: smoothing is on unless imageDefaultQuality is 0. A saved texture_smooth replaces it
  // later in CreateFromData.
  if (!_data.texture_smooth)
    _data.texture_smooth = !CoreHelper::SysVars_Exists() || CoreHelper::SysVars().imageDefaultQuality.getCurVal() != 0;
  _data.anim_vec.clear();
  for (pugi::xml_node frame : frames_node.children("frame")) {
    const tstring texture_name = NHelperXML::ToTString(frame.attribute("texture").as_string());
    const tstring path = NHelper::GetFilepathFromValue(L"Images/", texture_name);
    std::shared_ptr<Texture> texture = LoadImageTexture(path);
    // One missing texture fails the whole list. Frames added before it stay in anim_vec, but
    // CreateFromData drops the component on a false result.
    if (!texture) {
      LogOrConsole(kLogError, fmt::format(L"animation texture does not exist: {}", path));
      return false;
    }
    const SubUV sub_uv{NHelperXML::SavedFloat(frame.attribute("x")), NHelperXML::SavedFloat(frame.attribute("y")),
                       NHelperXML::SavedFloat(frame.attribute("w")), NHelperXML::SavedFloat(frame.attribute("h"))};
    // The values follow the member order of AnimFrame; texture_missing is left out and so starts
    // as false. A new member placed between these would shift the list.
    _data.anim_vec.push_back({texture_name, std::move(texture), sub_uv,
                              NHelperXML::ToTString(frame.attribute("time").as_string()),
                              NHelperXML::SavedInt(frame.attribute("time_multiplier"), 1)});
  }
  // An anim_frames element without frames is a failure, as the jump to frame 0 below needs one.
  if (_data.anim_vec.empty()) return false;
  // A missing attribute reads as 0, which is ONCE.
  _data.anim_type = static_cast<AnimLoopType>(NHelperXML::SavedInt(frames_node.attribute("anim_type"), 0));
  // These values mean endless forward play, so IsFinished answers false during the jump below.
  // CreateFromData puts the saved counters in afterwards.
  _data.repeat_count = -1;
  _data.repeat_done = -1;
  _data.reverse = false;
  UpdateAnimationToIdx(0);
  return true;
}

// Needs the frames and _image_transition_info in place, since the mask's name is read from there.
void CSpriteAnimationCtrl::ResumeImageTransition(float elapsed_ms) {
  _is_image_transition = true;
  // The fade picks up at the saved point: with a frame of 1000 ms, a saved 400 makes
  // GetImageTransitionFraction start at 0.4.
  _data.elapsed_ms = elapsed_ms;
  const tstring& mask_name = _image_transition_info.alpha_texture_name_in_images;
  if (mask_name.empty()) return;
  _transition_alpha_texture = LoadImageTexture(NHelper::GetFilepathFromValue(L"Images/", mask_name));
  // Without its mask the transition goes on as a plain cross-fade.
  if (!_transition_alpha_texture)
    LogOrConsole(kLogError, fmt::format(L"CSpriteAnimationCtrl::StartImageTransition. '{}' doesn't exist.", mask_name));
}

void CSpriteAnimationCtrl::SaveToData(pugi::xml_node components) const {
  pugi::xml_node node = components.append_child("CSpriteAnimationCtrl");
  node.append_attribute("anim_name").set_value(NHelperXML::ToXmlText(_data.anim_name).c_str());
  // Written only when set, so that its absence brings back no override instead of a size of (0,
  // 0).
  if (_data.texture_render_size_override)
    _data.texture_render_size_override->SaveToData(node.append_child("texture_render_size_override"));
  // The index is saved as it stands, even outside the list. For a finished animation,
  // CreateFromData tells by it at which end the animation stopped.
  node.append_attribute("frame_idx").set_value(_data.frame_idx);
  node.append_attribute("frames_total_duration_ms_override").set_value(_data.frames_total_duration_ms_override);
  node.append_attribute("invertedVer").set_value(_data.invertedVer);
  node.append_attribute("invertedHor").set_value(_data.invertedHor);
  const BlendMode& blend = _data.blendMode;
  // The blend factors and equations are stored as the integers of their enums, so renumbering
  // those enums would change what existing saves mean.
  node.append_attribute("blendMode.rgbSrcFactor").set_value(static_cast<int>(blend.rgbSrcFactor));
  node.append_attribute("blendMode.rgbDstFactor").set_value(static_cast<int>(blend.rgbDstFactor));
  node.append_attribute("blendMode.rgbEquation").set_value(static_cast<int>(blend.rgbEquation));
  node.append_attribute("blendMode.alphaSrcFactor").set_value(static_cast<int>(blend.alphaSrcFactor));
  node.append_attribute("blendMode.alphaDstFactor").set_value(static_cast<int>(blend.alphaDstFactor));
  node.append_attribute("blendMode.alphaEquation").set_value(static_cast<int>(blend.alphaEquation));
  node.append_attribute("transition_type").set_value(_data.transition_type);
  // Without a choice no attribute is written, and the loaded component keeps the default set while
  // its picture was loaded.
  if (_data.texture_smooth) node.append_attribute("texture_smooth").set_value(*_data.texture_smooth);
  node.append_attribute("play_animation").set_value(_data.play_animation);
  node.append_attribute("pause_animation_at_idx").set_value(_data.pause_animation_at_idx);
  // Playback counters, so that a finished animation stays finished after a load (older saves lack them).
  node.append_attribute("repeat_count").set_value(_data.repeat_count);
  // Needed together with repeat_count: CreateFromData ignores both when one is absent. A saved 3
  // of 3 makes IsFinished true again.
  node.append_attribute("repeat_done").set_value(_data.repeat_done);
  node.append_attribute("reverse").set_value(_data.reverse);
  // How far the shown frame (or a running transition) has run; older saves start it anew.
  NHelperXML::SetSavedNumber(node.append_attribute("elapsed_ms"), _data.elapsed_ms);

  // This element is written even when no transition runs, because CreateFromData refuses a node
  // without it.
  pugi::xml_node transition = node.append_child("ImageTransitionInfo");
  transition.append_attribute("_is_image_transition").set_value(_is_image_transition);
  transition.append_attribute("dest_texture_name_in_images")
      .set_value(NHelperXML::ToXmlText(_image_transition_info.dest_texture_name_in_images).c_str());
  // Only the mask's name is kept; ResumeImageTransition loads its texture again.
  transition.append_attribute("alpha_texture_name_in_images")
      .set_value(NHelperXML::ToXmlText(_image_transition_info.alpha_texture_name_in_images).c_str());
  // The wait and the index of the waiting parser are saved together, as ReleaseImageTransitionWait
  // gets both in one ImageTransitionInfo.
  transition.append_attribute("sync_cmd").set_value(_image_transition_info.sync_cmd);
  transition.append_attribute("src_script_idx").set_value(_image_transition_info.src_script_idx);
  SaveFrames(node);
}

std::unique_ptr<CSpriteAnimationCtrl> CSpriteAnimationCtrl::CreateFromData(pugi::xml_node component_node) {
  if (!IsComponentNode(component_node, "CSpriteAnimationCtrl", __FILE__, __LINE__)) return nullptr;
  auto component = std::make_unique<CSpriteAnimationCtrl>();
  SpriteAnimationData& data = component->_data;
  const tstring anim_name = NHelperXML::ToTString(component_node.attribute("anim_name").as_string());
  const pugi::xml_node frames_node = component_node.child("anim_frames");
  // With neither saved frames nor a name, both branches are passed over and the component comes
  // back without a picture, which is not a failure.
  if (frames_node) {
    // The object's own frames: a definition made later under the same name does not change them.
    if (!component->RestoreSavedFrames(frames_node)) {
      TECORE_REPORT_FAILED("component->RestoreSavedFrames(component_node.child(\"anim_frames\"))");
      return nullptr;
    }
    // RestoreSavedFrames leaves the name alone. Without this line, GetAnimName would be empty and
    // a later load of the same animation would start it afresh.
    data.anim_name = anim_name;
  } else if (!anim_name.empty() && !component->loadTextureFromFile(anim_name)) {
    TECORE_REPORT_FAILED("component->loadTextureFromFile(component_node.attribute(L\"anim_name\").as_string())");
    return nullptr;
  }
  if (pugi::xml_node size = component_node.child("texture_render_size_override"))
    data.texture_render_size_override = CoreMath::Vector2<int>::CreateFromData(size);

  const int32_t frame_idx = NHelperXML::SavedInt(component_node.attribute("frame_idx"), 0);
  const pugi::xml_attribute repeat_count = component_node.attribute("repeat_count");
  const pugi::xml_attribute repeat_done = component_node.attribute("repeat_done");
  // Counted after the picture is restored; a plain image gives 0, which keeps the counters and the
  // saved elapsed time out of play.
  const int32_t frames = static_cast<int32_t>(data.anim_vec.size());
  // Has to come after the loading above, which overwrites these fields, and before IsFinished
  // reads them below.
  if (repeat_count && repeat_done && frames > 0) {
    data.repeat_count = NHelperXML::SavedInt(repeat_count, -1);
    data.repeat_done = NHelperXML::SavedInt(repeat_done, -1);
    data.reverse = component_node.attribute("reverse").as_bool(false);
  }
  if (component->IsFinished() && frames > 0 && (frame_idx >= frames || frame_idx < 0)) {
    // A finished animation stands on the frame it showed last: the last one, or frame 0 after playing back.
    component->UpdateAnimationToIdx(frame_idx < 0 ? 0 : frames - 1);
    // The jump is for the picture only, then the saved index is put back: with 4 frames, a saved 4
    // shows frame 3 and stays 4, and a saved -1 shows frame 0 and stays -1.
    data.frame_idx = frame_idx;
  } else if (frame_idx >= 0) {
    // An image loaded by LoadPlainImage was saved with index -1 and does not come here.
    component->UpdateAnimationToIdx(frame_idx);
  }

  // A missing attribute gives 0, which means no override just as the member's initial -1 does,
  // since only values above 0 count.
  data.frames_total_duration_ms_override =
      NHelperXML::SavedInt(component_node.attribute("frames_total_duration_ms_override"), 0);
  data.invertedVer = component_node.attribute("invertedVer").as_bool(false);
  data.invertedHor = component_node.attribute("invertedHor").as_bool(false);
  data.blendMode = BlendMode(NHelperXML::SavedUint(component_node.attribute("blendMode.rgbSrcFactor"), 0),
                             NHelperXML::SavedUint(component_node.attribute("blendMode.rgbDstFactor"), 0),
                             NHelperXML::SavedUint(component_node.attribute("blendMode.rgbEquation"), 0),
                             NHelperXML::SavedUint(component_node.attribute("blendMode.alphaSrcFactor"), 0),
                             NHelperXML::SavedUint(component_node.attribute("blendMode.alphaDstFactor"), 0),
                             NHelperXML::SavedUint(component_node.attribute("blendMode.alphaEquation"), 0));
  // Set after loading because the frame builders write transition_type from the definition; the
  // saved value has the last word.
  data.transition_type = NHelperXML::SavedInt(component_node.attribute("transition_type"), 0);
  if (pugi::xml_attribute smooth = component_node.attribute("texture_smooth")) data.texture_smooth = smooth.as_bool();
  data.play_animation = component_node.attribute("play_animation").as_bool(false);
  data.pause_animation_at_idx = NHelperXML::SavedInt(component_node.attribute("pause_animation_at_idx"), 0);

  pugi::xml_node ImageTransitionInfo_node = component_node.child("ImageTransitionInfo");
  if (!ImageTransitionInfo_node) {
    TECORE_REPORT_FAILED("ImageTransitionInfo_node");
    return nullptr;
  }
  const bool was_transition = ImageTransitionInfo_node.attribute("_is_image_transition").as_bool(false);
  // Stays false unless ResumeImageTransition below turns it on.
  component->_is_image_transition = false;
  ImageTransitionInfo& info = component->_image_transition_info;
  info.dest_texture_name_in_images =
      NHelperXML::ToTString(ImageTransitionInfo_node.attribute("dest_texture_name_in_images").as_string());
  info.alpha_texture_name_in_images =
      NHelperXML::ToTString(ImageTransitionInfo_node.attribute("alpha_texture_name_in_images").as_string());
  info.sync_cmd = ImageTransitionInfo_node.attribute("sync_cmd").as_bool(false);
  info.src_script_idx = NHelperXML::SavedInt(ImageTransitionInfo_node.attribute("src_script_idx"), 0);
  // Has to follow the jumps above, as starting a frame sets elapsed_ms to 0. It is used only with
  // saved frames: those rebuilt from a name may differ from the ones the time was measured on.
  if (frames_node && frames > 0) data.elapsed_ms = NHelperXML::SavedFloat(component_node.attribute("elapsed_ms"), 0.0f);
  // Any other number of frames takes the second branch, and the transition comes back finished.
  if (was_transition && frames_node && data.anim_vec.size() == 2) {
    // Saved with its two frames: the transition goes on from where it was, and a script that waits for it reads
    // on at its end.
    component->ResumeImageTransition(data.elapsed_ms);
  } else {
    // An older save's transition comes back finished: `anim_name` already names its destination, which is what
    // the object shows now. A script that waited for it reads on at the first update.
    component->_release_saved_wait = was_transition && info.sync_cmd;
  }
  return component;
}

}  // namespace qor
