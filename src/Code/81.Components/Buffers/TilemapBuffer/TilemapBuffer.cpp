// CTilemapBuffer's strict Tiled JSON reader and its tile animation clocks.
#include "81.Components/Buffers/TilemapBuffer/TilemapBuffer.h"

#include <fmt/xchar.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "81.Components/Buffers/TilemapBuffer/TilemapBufferImpl.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "88.Managers/ResourceMgrs/TextureMgr/TextureMgr.h"
#include "88.Managers/TimeMgr/TimeMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_nesting.h"
#include "89.Misc/Helper_path.h"

namespace qor {

namespace {

using Json = nlohmann::json;

// Maps come from players and authors alike: a map above these sizes is refused before anything is drawn or
// walked on it (a declared size decides the bounds, the walk grid and the loops over it). A file holding more
// values than kMaxMapValues is refused before it is parsed: parsing is what takes long, well under a second here.
constexpr int64_t kMaxMapCells = int64_t{2048} * 1024;
constexpr int64_t kMaxMapValues = int64_t{1} << 22;
constexpr int kMaxTilePixels = 4096;

// Every number of the format is read as a 32-bit signed int: an integer keeps its low 32 bits, a float is
// truncated toward zero (one outside the range of 64-bit integers reads as 0), a boolean reads as 0 or 1.
int ReadInt(const Json& value) {
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  if (value.is_number_unsigned()) return static_cast<int>(static_cast<uint32_t>(value.get<uint64_t>()));
  if (value.is_number_integer()) return static_cast<int>(static_cast<uint32_t>(value.get<int64_t>()));
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return 0;
    return static_cast<int>(static_cast<uint32_t>(static_cast<int64_t>(d)));
  }
  return 0;
}

bool HasNumber(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_number();
}

bool HasString(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string();
}

bool HasBoolean(const Json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_boolean();
}

bool IsContainer(const Json& value) { return value.is_array() || value.is_object(); }

tstring ForwardSlashes(tstring path) {
  std::replace(path.begin(), path.end(), L'\\', L'/');
  return path;
}

// True when no "." or ".." segment and no empty segment takes the path elsewhere than below the map's folder.
bool StaysBelowFolder(const tstring& relative) {
  size_t start = 0;
  while (start <= relative.size()) {
    const size_t end = std::min(relative.find(L'/', start), relative.size());
    const std::wstring_view segment(relative.data() + start, end - start);
    if (segment.empty() || segment == L"." || segment == L"..") return false;
    start = end + 1;
  }
  return NHelper::IsPathInsideProject(relative);
}

// The tileset's sizes that drawing divides by; a tileset without them cannot be shown.
bool HasDrawableSizes(const CTilemapBuffer::TilesetInfo& info) {
  auto in_range = [](int v) { return v > 0 && v <= kMaxTilePixels * 64; };
  return in_range(info.tile_width) && in_range(info.tile_height) && in_range(info.image_width) &&
         in_range(info.image_height) && info.columns > 0 && info.tile_count >= 0 && info.margin >= 0 &&
         info.margin <= kMaxTilePixels * 64 && info.spacing >= 0 && info.spacing <= kMaxTilePixels * 64;
}

// "#rrggbb" (or "rrggbb"), as the editor writes a colour without alpha.
bool ReadRgb(const std::string& text, uint8_t& r, uint8_t& g, uint8_t& b) {
  const std::string_view hex = !text.empty() && text[0] == '#' ? std::string_view(text).substr(1) : text;
  if (hex.size() != 6 || !std::all_of(hex.begin(), hex.end(), [](char c) { return std::isxdigit(c) != 0; }))
    return false;
  const auto byte = [&hex](size_t at) {
    return static_cast<uint8_t>(std::stoi(std::string(hex.substr(at, 2)), nullptr, 16));
  };
  r = byte(0);
  g = byte(2);
  b = byte(4);
  return true;
}

// A number of a layer or an offset, in float; absent: `fallback`.
float ReadFloat(const Json& object, const char* key, float fallback) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number()) return fallback;
  const double d = found->get<double>();
  return std::isfinite(d) && std::fabs(d) < 1e7 ? static_cast<float>(d) : fallback;
}

// The editor's fields that change the picture but are not drawn here: each is named in one warning line, and the map
// is drawn without it.
void WarnNotDrawn(const tstring& filepath, const tstring& where, const char* field, const tstring& how) {
  LogOrConsole(kLogWarning,
               fmt::format(L"map '{}': {} \"{}\" is not drawn ({})", filepath, where, NHelper::s2ws(field), how));
}

}  // namespace

CTilemapBuffer::CTilemapBuffer() = default;
CTilemapBuffer::CTilemapBuffer(const CTilemapBuffer&) = default;
CTilemapBuffer::~CTilemapBuffer() = default;

bool CTilemapBuffer::loadFromStream(const std::shared_ptr<NStream>& stream) {
  if (!stream) return false;
  _filepath = NHelper::s2ws(stream->getFilepathFromQorRoot());
  // Every refusal names the rule that refused the map, so an author knows what to change in the editor.
  const auto refuse = [this](const tstring& rule) {
    LogOrConsole(kLogError, fmt::format(L"map '{}' refused: {}", _filepath, rule));
    return false;
  };

  // The limits on a file's size and depth refuse it in their one line.
  _refused = !NHelper::CheckJsonNesting(stream->getData(), _filepath);
  if (_refused) return false;
  _refused = NHelper::JsonValuesAtMost(stream->getData()) > kMaxMapValues;
  if (_refused) return refuse(fmt::format(L"the file holds more than {} values", kMaxMapValues));
  const Json root = Json::parse(stream->getData(), nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/false);
  if (root.is_discarded()) {
    LogOrConsole(kLogError, fmt::format(L"invalid json. filepath: '{}'", _filepath));
    return false;
  }
  if (!root.is_object()) return refuse(L"the file is not a JSON object");

  // Tilesets, all embedded, each with its image beside the map or in a folder below it.
  const auto tilesets = root.find("tilesets");
  if (tilesets == root.end() || !IsContainer(*tilesets)) return refuse(L"it has no \"tilesets\" list");
  const size_t slash = _filepath.rfind(L'/');
  const tstring directory = slash == tstring::npos ? _filepath : _filepath.substr(0, slash);
  for (const Json& tileset : *tilesets) {
    const size_t number = _tileset_infos.size() + 1;
    if (!tileset.is_object() || !HasString(tileset, "image"))
      return refuse(
          fmt::format(L"tileset {} has no \"image\" (tilesets kept in their own file are not read: embed "
                      L"them in the map)",
                      number));
    const tstring image = ForwardSlashes(NHelper::s2ws(tileset["image"].get_ref<const std::string&>()));
    if (image.size() < 3 || image.compare(0, 2, L"./") != 0) {
      LogOrConsole(kLogError, fmt::format(L"relative_filepath: '{}' does not start with './'", image));
      return false;
    }
    if (!StaysBelowFolder(image.substr(2))) {
      LogOrConsole(kLogError, fmt::format(L"relative_filepath: '{}' leaves the map's folder", image));
      return false;
    }
    const tstring resolved = directory + L"/" + image.substr(2);
    const std::shared_ptr<Texture> texture =
        CTextureMgr::Exists() ? CTextureMgr::GetInstance().GetResource(resolved, StreamLifetime::temporary) : nullptr;
    if (!texture) return refuse(fmt::format(L"tileset image '{}' cannot be loaded", resolved));
    _tileset_filepaths.push_back(resolved);
    texture->setSmooth(false);
    _tileset_textures.push_back(texture);

    for (const char* key : {"firstgid", "tilewidth", "tileheight", "imagewidth", "imageheight", "margin", "spacing",
                            "columns", "tilecount"})
      if (!HasNumber(tileset, key))
        return refuse(fmt::format(L"tileset {} has no number \"{}\"", number, NHelper::s2ws(key)));
    TilesetInfo info;
    info.first_gid = ReadInt(tileset["firstgid"]);
    info.tile_height = ReadInt(tileset["tileheight"]);
    info.tile_width = ReadInt(tileset["tilewidth"]);
    info.image_width = ReadInt(tileset["imagewidth"]);
    info.image_height = ReadInt(tileset["imageheight"]);
    info.margin = ReadInt(tileset["margin"]);
    info.spacing = ReadInt(tileset["spacing"]);
    info.columns = ReadInt(tileset["columns"]);
    info.tile_count = ReadInt(tileset["tilecount"]);
    // Fields that are optional in the format; a wrong one refuses the map with a line naming it.
    if (const auto offset = tileset.find("tileoffset"); offset != tileset.end()) {
      if (!offset->is_object() || !HasNumber(*offset, "x") || !HasNumber(*offset, "y"))
        return refuse(fmt::format(L"tileset {} has a \"tileoffset\" without the numbers \"x\" and \"y\"", number));
      info.offset_x = std::clamp(ReadInt((*offset)["x"]), -kMaxTilePixels, kMaxTilePixels);
      info.offset_y = std::clamp(ReadInt((*offset)["y"]), -kMaxTilePixels, kMaxTilePixels);
    }
    if (const auto colour = tileset.find("transparentcolor"); colour != tileset.end()) {
      if (!colour->is_string() ||
          !ReadRgb(colour->get_ref<const std::string&>(), info.transparent_r, info.transparent_g, info.transparent_b))
        return refuse(fmt::format(L"tileset {} has a \"transparentcolor\" that is not \"#rrggbb\"", number));
      info.has_transparent_colour = true;
    }
    if (HasString(tileset, "tilerendersize") && tileset["tilerendersize"].get_ref<const std::string&>() != "tile")
      WarnNotDrawn(_filepath, fmt::format(L"tileset {}", number), "tilerendersize",
                   L"its tiles are drawn at their own size");
    if (!HasDrawableSizes(info)) {
      LogOrConsole(kLogError,
                   fmt::format(L"tileset: '{}' has a tile, image or column count that cannot be drawn", image));
      return false;
    }

    // Tile animations, by the tile id local to the tileset.
    const auto tiles = tileset.find("tiles");
    if (tiles != tileset.end() && IsContainer(*tiles)) {
      for (const Json& tile : *tiles) {
        if (!tile.is_object()) continue;
        const auto frames = tile.find("animation");
        if (frames == tile.end()) continue;
        if (!HasNumber(tile, "id") || !IsContainer(*frames))
          return refuse(fmt::format(L"tileset {} has an animated tile without a number \"id\"", number));
        TileAnimation& animation = info.animations[ReadInt(tile["id"])];
        for (const Json& frame : *frames) {
          if (!frame.is_object() || !HasNumber(frame, "duration") || !HasNumber(frame, "tileid"))
            return refuse(
                fmt::format(L"tileset {} has an animation frame without a number \"duration\" and \"tileid\"", number));
          const auto duration = static_cast<float>(ReadInt(frame["duration"]));
          animation.total_duration_ms += duration;
          animation.frames.push_back({ReadInt(frame["tileid"]), duration});
        }
      }
    }
    _tileset_infos.push_back(std::move(info));
    const int index = static_cast<int>(_tileset_infos.size()) - 1;
    _firstgid_to_tileset_filepath[_tileset_infos.back().first_gid] = index;

    const TilesetInfo& first = _tileset_infos.front();
    const TilesetInfo& added = _tileset_infos.back();
    if (added.tile_width != first.tile_width || added.tile_height != first.tile_height ||
        added.margin != first.margin || added.spacing != first.spacing) {
      LogOrConsole(kLogError, "embedded tilsets cannot have varying properties");
      return false;
    }
  }
  for (size_t i = 0; i < _tileset_filepaths.size(); ++i)
    for (size_t j = i + 1; j < _tileset_filepaths.size(); ++j)
      if (_tileset_filepaths[i] == _tileset_filepaths[j])
        return refuse(fmt::format(L"two tilesets use the same image '{}'", _tileset_filepaths[i]));

  // The map itself: finite, orthogonal, its size in tiles and the tile size in pixels.
  if (!HasBoolean(root, "infinite") || root["infinite"].get<bool>())
    return refuse(L"it is infinite or does not say \"infinite\": false (only fixed-size maps are read)");
  if (!HasString(root, "orientation") || root["orientation"].get_ref<const std::string&>() != "orthogonal")
    return refuse(L"its \"orientation\" is not \"orthogonal\"");
  for (const char* key : {"width", "height", "tilewidth", "tileheight"})
    if (!HasNumber(root, key)) return refuse(fmt::format(L"it has no number \"{}\"", NHelper::s2ws(key)));
  _width = ReadInt(root["width"]);
  _height = ReadInt(root["height"]);
  _tile_width = ReadInt(root["tilewidth"]);
  _tile_height = ReadInt(root["tileheight"]);
  if (_width < 0 || _height < 0 || int64_t{_width} * _height > kMaxMapCells || _tile_width < 0 ||
      _tile_width > kMaxTilePixels || _tile_height < 0 || _tile_height > kMaxTilePixels) {
    LogOrConsole(kLogError, fmt::format(L"map size {} x {} tiles of {} x {} pixels is out of range. filepath: '{}'",
                                        _width, _height, _tile_width, _tile_height, _filepath));
    return false;
  }

  if (root.contains("backgroundcolor"))
    WarnNotDrawn(_filepath, L"the map's", "backgroundcolor", L"what is behind the map shows through");
  if (HasString(root, "renderorder") && root["renderorder"].get_ref<const std::string&>() != "right-down")
    WarnNotDrawn(_filepath, L"the map's", "renderorder", L"tiles are drawn right-down");

  // Tile layers; layers of other types are skipped but need a name and a type too.
  const auto layers = root.find("layers");
  if (layers == root.end() || !IsContainer(*layers)) return refuse(L"it has no \"layers\" list");
  size_t number = 0;
  for (const Json& layer : *layers) {
    ++number;
    if (!layer.is_object() || !HasString(layer, "name") || !HasString(layer, "type"))
      return refuse(fmt::format(L"layer {} has no \"name\" or \"type\" text", number));
    const tstring name = NHelper::s2ws(layer["name"].get_ref<const std::string&>());
    const std::string& type = layer["type"].get_ref<const std::string&>();
    if (type == "group" || type == "imagelayer")
      WarnNotDrawn(_filepath, fmt::format(L"layer '{}'", name), type == "group" ? "group" : "imagelayer",
                   L"only tile layers at the top of the map are read");
    if (type != "tilelayer") continue;
    LayerInfo& info = _layer_info[name];
    if (!HasBoolean(layer, "visible")) return refuse(fmt::format(L"layer '{}' has no true or false \"visible\"", name));
    info.visible = layer["visible"].get<bool>();
    for (const char* key : {"opacity", "offsetx", "offsety"})
      if (layer.contains(key) && !layer[key].is_number())
        return refuse(fmt::format(L"layer '{}' \"{}\" is not a number", name, NHelper::s2ws(key)));
    info.opacity = std::clamp(ReadFloat(layer, "opacity", 1.0f), 0.0f, 1.0f);
    info.offset_x = ReadFloat(layer, "offsetx", 0.0f);
    info.offset_y = ReadFloat(layer, "offsety", 0.0f);
    if (layer.contains("tintcolor"))
      WarnNotDrawn(_filepath, fmt::format(L"layer '{}'", name), "tintcolor", L"the layer is drawn untinted");
    for (const char* key : {"parallaxx", "parallaxy"})
      if (ReadFloat(layer, key, 1.0f) != 1.0f)
        WarnNotDrawn(_filepath, fmt::format(L"layer '{}'", name), key, L"the layer moves with the map");
    const auto data = layer.find("data");
    if (data == layer.end() || !data->is_array())
      return refuse(
          fmt::format(L"layer '{}' has no \"data\" list of numbers (base64 or compressed layer data is "
                      L"not read: save the layer as CSV)",
                      name));
    if (static_cast<int64_t>(data->size()) != int64_t{_width} * _height)
      return refuse(
          fmt::format(L"layer '{}' holds {} tiles, not the {} x {} of the map", name, data->size(), _width, _height));
    info.data.reserve(info.data.size() + data->size());
    for (const Json& gid : *data) {
      if (!gid.is_number()) return refuse(fmt::format(L"layer '{}' has a cell in \"data\" that is not a number", name));
      info.data.push_back(ReadInt(gid));
    }
    _layer_names.push_back(name);
  }

  _tileset_infos.shrink_to_fit();
  _tileset_textures.shrink_to_fit();
  return true;
}

void CTilemapBuffer::Update() {
  if (CTimeMgr::Exists()) AdvanceClocks(CTimeMgr::GetInstance().GetDeltaUpdateMs());
}

void CTilemapBuffer::AdvanceClocks(double delta_ms) {
  for (TilesetInfo& tileset : _tileset_infos)
    for (auto& [tile_id, animation] : tileset.animations) {
      // An animation without length has no frame to move to; its clock stays at 0.
      if (!(animation.total_duration_ms > 0)) continue;
      const auto sum = static_cast<float>(static_cast<double>(animation.clock_ms) + delta_ms);
      animation.clock_ms = std::fmod(sum, animation.total_duration_ms);
    }
}

}  // namespace qor
