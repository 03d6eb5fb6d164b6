// Checks of the tile-map buffer: the Tiled map made by tests/data/make_tile_maps.py read in full, the strict
// reader's refusals as a table of damaged maps, the pool, and the animation clocks.
#include "81.Components/Buffers/TilemapBuffer/TilemapBuffer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "81.Components/Buffers/TilemapBuffer/TilemapBufferMgr.h"
#include "88.Managers/ResourceMgrs/00/StreamLoadMgr.h"
#include "88.Managers/ResourceMgrs/TextureMgr/Texture.h"
#include "89.Misc/Helper.h"
#include "Code/81.Components/Buffers/TilemapData.h"
#include "Utilities/88.ManagersOverride/ResourceMgrs/00/StreamLoadMgr.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/ConsoleLog.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using qor::CTilemapBuffer;
using qor::CTilemapBufferMgr;
using Json = nlohmann::json;

// The tests start from this map. Damaged or changed versions of it are made in memory from its
// JSON and registered as virtual files, so the file itself stays as the editor-made reference.
constexpr const wchar_t* kTown = L"/test_data/tilemaps/town.json";

// The tests load through the pool's GetResource instead of building a buffer by hand, so path
// handling, reading, refusal and pooling are all covered. A refused map comes back as a null
// pointer, which is what the refusal tests look for.
class TilemapBufferTest : public ObjCreationFixture {
 protected:
  static std::shared_ptr<CTilemapBuffer> Get(const tstring& path) {
    return CTilemapBufferMgr::GetInstance().GetResource(path, StreamLifetime::temporary);
  }
  // A stream that cannot be had gives a null Json instead of a parse error. Tests that go on to
  // index or cut the text check first that they hold an object; otherwise a missing data file
  // would show up as a confusing failure further on.
  static Json TownJson() {
    const std::shared_ptr<NStream> stream = ::CStreamLoadMgr::GetInstance().get_stream(
        kTown, StreamLifetime::temporary, ::CStreamLoadMgr::GetPath::read_data_dir);
    return stream ? Json::parse(stream->getData()) : Json();
  }
  static tstring PooledTown() { return tilemap_checks::PooledTown(CheckStreamLoadMgr()); }
  // A map beside town.json (so that its tileset pictures resolve the same way).
  static tstring AddMap(const std::string& name, const std::string& text) {
    // The name becomes the file name, so the names in a case table have to differ, or a later case
    // would be registered under the path of an earlier one.
    const tstring path = L"/test_data/tilemaps/" + NHelper::s2ws(name) + L".json";
    CheckStreamLoadMgr().AddVirtualBinaryFile(path, text);
    return path;
  }
};

// Every table of the editor's own map, in file order; the object layer is skipped.
TEST_F(TilemapBufferTest, ReadsTheEditorsMap) {
  const std::shared_ptr<CTilemapBuffer> map = Get(kTown);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->_filepath, kTown);
  EXPECT_EQ(map->_width, 8);
  EXPECT_EQ(map->_height, 6);
  EXPECT_EQ(map->_tile_width, 8);
  EXPECT_EQ(map->_tile_height, 8);
  EXPECT_EQ(map->_layer_names, (std::vector<tstring>{L"ground", L"top"}));
  EXPECT_EQ(map->_tileset_filepaths,
            (std::vector<tstring>{L"/test_data/tilemaps/tiles.png", L"/test_data/tilemaps/sub/items.png"}));
  ASSERT_EQ(map->_tileset_textures.size(), 2u);
  // A smoothed texture would blend texels across tile borders in the sheet, so the loader has to
  // leave smoothing off on each tileset texture.
  for (const auto& texture : map->_tileset_textures) {
    ASSERT_TRUE(texture);
    EXPECT_FALSE(texture->isSmooth());
  }
  // The key is the first gid of a tileset and the value its index in the tileset lists. The first
  // tileset has 8 tiles and starts at gid 1, so it covers gids 1 to 8 and the second starts at 9.
  EXPECT_EQ(map->_firstgid_to_tileset_filepath, (std::map<int, int>{{1, 0}, {9, 1}}));
  ASSERT_EQ(map->_tileset_infos.size(), 2u);
  const CTilemapBuffer::TilesetInfo& tiles = map->_tileset_infos[0];
  EXPECT_EQ(tiles.columns, 4);
  EXPECT_EQ(tiles.tile_count, 8);
  EXPECT_EQ(tiles.image_width, 32);
  EXPECT_EQ(tiles.image_height, 16);
  // Animations are keyed by the tile's id inside its tileset, which counts from 0, not by gid.
  // Tile 4 here is gid 1 + 4 = 5, the value found in a cell of layer 'top' below. The frames' tile
  // ids count the same way.
  ASSERT_EQ(tiles.animations.count(4), 1u);
  const CTilemapBuffer::TileAnimation& animation = tiles.animations.at(4);
  // The total is the sum of the frame durations, 100 + 200. The clock wraps at this value, so it
  // has to agree with the frame list.
  EXPECT_EQ(animation.total_duration_ms, 300.0f);
  ASSERT_EQ(animation.frames.size(), 2u);
  EXPECT_EQ(animation.frames[1].tile_id, 5);
  EXPECT_EQ(animation.frames[1].duration_ms, 200.0f);
  const CTilemapBuffer::LayerInfo& top = map->_layer_info.at(L"top");
  EXPECT_TRUE(top.visible);
  ASSERT_EQ(top.data.size(), 48u);
  // Cells are stored row by row, so the index is row * width + column. Row 1, column 2 is index 10
  // and holds the animated tile; row 4, column 5 is index 37 and holds gid 9, the first tile of
  // the second tileset.
  EXPECT_EQ(top.data[1 * 8 + 2], 5);
  EXPECT_EQ(top.data[4 * 8 + 5], 9);
}

// Pooled by path, however the path is written: one buffer for every holder, released once nobody holds it.
TEST_F(TilemapBufferTest, PoolsOneBufferPerMapFile) {
  const tstring path = PooledTown();
  std::shared_ptr<CTilemapBuffer> map = Get(path);
  ASSERT_TRUE(map);
  // The same file written with backslashes and without the leading slash. Comparing shared
  // pointers compares addresses, so this proves one shared buffer and not merely two equal ones.
  EXPECT_EQ(Get(L"Maps\\town\\town.json"), map);
  // A weak pointer watches the buffer without keeping it alive. After the reset the test holds no
  // owner, so it expires once ReleaseUnused has dropped the pool's own reference. Keeping a shared
  // pointer here instead would make the buffer count as used.
  std::weak_ptr<CTilemapBuffer> held = map;
  map.reset();
  CTilemapBufferMgr::GetInstance().ReleaseUnused();
  EXPECT_TRUE(held.expired());
}

struct Refusal {
  const char* name;
  // Changes a fresh copy of the map's JSON in place. An empty function means that the file is not
  // valid JSON at all, and the test then writes a cut-off text in its place.
  std::function<void(Json&)> damage;
  // The line the reader logs beside the pool's own, naming the rule that refused the map.
  const char* message;
};

// Each damaged copy of the editor's map is refused whole: nothing is pooled and the pool logs its failure.
TEST_F(TilemapBufferTest, RefusesDamagedMaps) {
  const Json town = TownJson();
  ASSERT_TRUE(town.is_object());
  // Each entry breaks one rule, so the expected message shows which check fired. Tilesets and
  // layers are counted from 1 in the messages but from 0 in the JSON: removing the name of
  // layers[2] is reported as layer 3. Messages are matched as parts of the log, so an entry may
  // give just the beginning or the end of a line.
  const std::vector<Refusal> refusals = {
      {"not_json", nullptr, "invalid json. filepath: '/test_data/tilemaps/not_json.json'"},
      {"root_array",
       [](Json& j) {
         // Replaces the whole document: valid JSON, but with a list at the root, so it has to be
         // caught before any key is looked up.
         j = Json::array({1, 2});
       },
       "refused: the file is not a JSON object"},
      {"no_tilesets", [](Json& j) { j.erase("tilesets"); }, "refused: it has no \"tilesets\" list"},
      {"tileset_without_image", [](Json& j) { j["tilesets"][0].erase("image"); },
       "refused: tileset 1 has no \"image\" (tilesets kept in their own file are not read"},
      {"external_tileset",
       [](Json& j) {
         // This is the form the editor writes for a tileset kept in its own file: a first gid and
         // a source, with no picture. It is therefore refused by the rule for a missing image.
         j["tilesets"][1] = Json{{"firstgid", 9}, {"source", "items.tsj"}};
       },
       "refused: tileset 2 has no \"image\""},
      {"image_not_text", [](Json& j) { j["tilesets"][0]["image"] = 5; }, "refused: tileset 1 has no \"image\""},
      {"bare_image_name", [](Json& j) { j["tilesets"][0]["image"] = "tiles.png"; },
       "relative_filepath: 'tiles.png' does not start with './'"},
      {"image_in_parent", [](Json& j) { j["tilesets"][0]["image"] = "../tiles.png"; },
       "relative_filepath: '../tiles.png' does not start with './'"},
      {"image_outside_game", [](Json& j) { j["tilesets"][0]["image"] = "./../../../../etc/passwd"; },
       "relative_filepath: './../../../../etc/passwd' leaves the map's folder"},
      {"image_rooted", [](Json& j) { j["tilesets"][0]["image"] = ".//etc/passwd"; },
       "relative_filepath: './/etc/passwd' leaves the map's folder"},
      {"missing_image_file", [](Json& j) { j["tilesets"][0]["image"] = "./nothing.png"; },
       "refused: tileset image '/test_data/tilemaps/nothing.png' cannot be loaded"},
      {"no_firstgid", [](Json& j) { j["tilesets"][0].erase("firstgid"); },
       "refused: tileset 1 has no number \"firstgid\""},
      {"columns_text", [](Json& j) { j["tilesets"][0]["columns"] = "4"; },
       "refused: tileset 1 has no number \"columns\""},
      {"no_tilecount", [](Json& j) { j["tilesets"][1].erase("tilecount"); },
       "refused: tileset 2 has no number \"tilecount\""},
      {"zero_columns", [](Json& j) { j["tilesets"][0]["columns"] = 0; }, "cannot be drawn"},
      {"zero_image_width", [](Json& j) { j["tilesets"][0]["imagewidth"] = 0; }, "cannot be drawn"},
      {"animation_without_id", [](Json& j) { j["tilesets"][0]["tiles"][0].erase("id"); },
       "refused: tileset 1 has an animated tile without a number \"id\""},
      {"frame_without_duration", [](Json& j) { j["tilesets"][0]["tiles"][0]["animation"][0].erase("duration"); },
       "refused: tileset 1 has an animation frame without a number \"duration\" and \"tileid\""},
      {"frame_tileid_text", [](Json& j) { j["tilesets"][0]["tiles"][0]["animation"][1]["tileid"] = "5"; },
       "refused: tileset 1 has an animation frame without"},
      {"varying_tile_size", [](Json& j) { j["tilesets"][1]["tilewidth"] = 16; },
       "embedded tilsets cannot have varying properties"},
      {"same_image_twice", [](Json& j) { j["tilesets"][1]["image"] = "./tiles.png"; },
       "refused: two tilesets use the same image '/test_data/tilemaps/tiles.png'"},
      {"infinite", [](Json& j) { j["infinite"] = true; },
       "refused: it is infinite or does not say \"infinite\": false"},
      {"no_infinite", [](Json& j) { j.erase("infinite"); }, "refused: it is infinite or does not say"},
      {"isometric", [](Json& j) { j["orientation"] = "isometric"; },
       "refused: its \"orientation\" is not \"orthogonal\""},
      {"width_text", [](Json& j) { j["width"] = "8"; }, "refused: it has no number \"width\""},
      {"huge_declared_size",
       [](Json& j) {
         // The product is 10,000,000,000 cells, more than a 32-bit int can hold. The expected
         // message is the range one, not the cell count one, so the declared size has to be judged
         // before it is compared with the 48 cells in the layer.
         j["width"] = 100000;
         j["height"] = 100000;
       },
       "is out of range"},
      {"negative_width", [](Json& j) { j["width"] = -8; }, "is out of range"},
      {"huge_tiles", [](Json& j) { j["tilewidth"] = 1 << 20; }, "is out of range"},
      {"no_layers", [](Json& j) { j.erase("layers"); }, "refused: it has no \"layers\" list"},
      {"layer_without_name", [](Json& j) { j["layers"][2].erase("name"); },
       "refused: layer 3 has no \"name\" or \"type\" text"},
      {"layer_name_number", [](Json& j) { j["layers"][0]["name"] = 3; }, "refused: layer 1 has no \"name\""},
      {"layer_without_visible", [](Json& j) { j["layers"][1].erase("visible"); },
       "refused: layer 'top' has no true or false \"visible\""},
      {"base64_data", [](Json& j) { j["layers"][0]["data"] = "AQAAAAIAAAA="; },
       "refused: layer 'ground' has no \"data\" list of numbers (base64 or compressed layer data is not read"},
      {"gid_text", [](Json& j) { j["layers"][0]["data"][3] = "4"; },
       "refused: layer 'ground' has a cell in \"data\" that is not a number"},
      {"data_longer_than_map", [](Json& j) { j["layers"][0]["data"].push_back(1); },
       "map '/test_data/tilemaps/data_longer_than_map.json' refused: layer 'ground' holds 49 tiles, not the 8 x 6 "
       "of the map"},
      {"data_of_a_larger_map", [](Json& j) { j["width"] = 4; },
       "refused: layer 'ground' holds 48 tiles, not the 4 x 6 of the map"},
      {"tile_offset_text",
       [](Json& j) {
         // One bad coordinate is enough: y is a proper number, and the text in x still refuses the
         // map.
         j["tilesets"][0]["tileoffset"] = Json{{"x", "4"}, {"y", 0}};
       },
       "refused: tileset 1 has a \"tileoffset\" without the numbers \"x\" and \"y\""},
      {"transparent_colour_name", [](Json& j) { j["tilesets"][1]["transparentcolor"] = "magenta"; },
       "refused: tileset 2 has a \"transparentcolor\" that is not \"#rrggbb\""},
      {"negative_margin", [](Json& j) { j["tilesets"][0]["margin"] = -1; }, "cannot be drawn"},
      {"opacity_text", [](Json& j) { j["layers"][1]["opacity"] = "0.5"; },
       "refused: layer 'top' \"opacity\" is not a number"},
      {"offset_text", [](Json& j) { j["layers"][0]["offsetx"] = true; },
       "refused: layer 'ground' \"offsetx\" is not a number"},
  };
  for (const Refusal& refusal : refusals) {
    // A list that is opened and not closed. It is used as it stands when the case has no damage
    // function and is replaced by the damaged map otherwise.
    std::string text = "{\"tilesets\": [";
    if (refusal.damage) {
      // Working on a copy keeps the cases independent. Changing the shared map would pile up the
      // damage, and later cases would be refused for an earlier case's reason.
      Json damaged = town;
      refusal.damage(damaged);
      text = damaged.dump();
    }
    const tstring path = AddMap(refusal.name, text);
    // Capture starts after the file is registered and just before the load, so the lines taken
    // belong to this one request.
    corvane_test::ConsoleLog log;
    EXPECT_FALSE(Get(path)) << refusal.name;
    const std::string lines = log.Take();
    // The text searches below say something about the reader only if console output was really
    // captured, so an inactive capture stops the test here.
    ASSERT_TRUE(log.Active());
    EXPECT_NE(lines.find("loadFromStream FAILED. filepath: '" + NHelper::ws2s(path) + "'"), std::string::npos)
        << refusal.name << ": " << lines;
    EXPECT_NE(lines.find(refusal.message), std::string::npos) << refusal.name << ": " << lines;
    // An entry that begins with "refused: " leaves out the start of the line, so the prefix naming
    // the map is checked here. Other entries are skipped because they come from other log lines,
    // such as the invalid JSON one, are the tail of a line, such as "is out of range", or spell
    // out the path themselves.
    if (std::string(refusal.message).starts_with("refused: ")) {
      EXPECT_NE(lines.find("map '" + NHelper::ws2s(path) + "' refused: "), std::string::npos) << refusal.name;
    }
  }
}

// The editor's fields that change the picture are drawn as the editor draws them (margin, spacing, transparent colour,
// tile offset, layer opacity and offset: read here, drawn in the tile-map pixel checks) or named in one warning line
// while the map loads and is drawn without them.
TEST_F(TilemapBufferTest, FieldsNotDrawnAreNamedOnce) {
  const Json town = TownJson();
  ASSERT_TRUE(town.is_object());
  const struct {
    const char* name;
    std::function<void(Json&)> change;
    const char* warning;  // empty: read without a word
  } cases[] = {
      {"drawn_fields",
       [](Json& j) {
         // Both tilesets get the same margin and spacing here, while the transparent colour and
         // the tile offset go to one tileset each. That lets the checks at the end see that a
         // value stays with its own tileset.
         j["tilesets"][0]["margin"] = j["tilesets"][1]["margin"] = 1;
         j["tilesets"][0]["spacing"] = j["tilesets"][1]["spacing"] = 2;
         j["tilesets"][0]["transparentcolor"] = "#FF00ff";
         j["tilesets"][1]["tileoffset"] = Json{{"x", 3}, {"y", -2}};
         j["layers"][1]["opacity"] = 0.25;
         j["layers"][1]["offsetx"] = 5;
         j["layers"][1]["offsety"] = -1.5;
         // A parallax factor of 1 means that the layer moves with the map, which is how it is
         // drawn anyway, so the field brings no warning. The factor 0.5 in the parallax case does.
         j["layers"][0]["parallaxx"] = 1;
       },
       ""},
      {"tint", [](Json& j) { j["layers"][0]["tintcolor"] = "#80ff0000"; },
       "layer 'ground' \"tintcolor\" is not drawn (the layer is drawn untinted)"},
      {"parallax", [](Json& j) { j["layers"][1]["parallaxy"] = 0.5; },
       "layer 'top' \"parallaxy\" is not drawn (the layer moves with the map)"},
      {"group",
       [](Json& j) {
         // The added layer is not read, but the map still loads. This differs from the damaged
         // maps above: a layer kind that is not drawn costs a warning, not the whole map.
         j["layers"].push_back(Json{{"name", "trees"}, {"type", "group"}, {"layers", Json::array()}});
       },
       "layer 'trees' \"group\" is not drawn (only tile layers at the top of the map are read)"},
      {"image_layer",
       [](Json& j) {
         j["layers"].push_back(Json{{"name", "sky"}, {"type", "imagelayer"}, {"image", "./sky.png"}});
       },
       "layer 'sky' \"imagelayer\" is not drawn"},
      {"background", [](Json& j) { j["backgroundcolor"] = "#202020"; },
       "the map's \"backgroundcolor\" is not drawn (what is behind the map shows through)"},
      {"render_order", [](Json& j) { j["renderorder"] = "left-up"; },
       "the map's \"renderorder\" is not drawn (tiles are drawn right-down)"},
      {"grid_render_size", [](Json& j) { j["tilesets"][1]["tilerendersize"] = "grid"; },
       "tileset 2 \"tilerendersize\" is not drawn (its tiles are drawn at their own size)"},
  };
  for (const auto& c : cases) {
    Json changed = town;
    c.change(changed);
    const tstring path = AddMap(c.name, changed.dump());
    corvane_test::ConsoleLog log;
    const std::shared_ptr<CTilemapBuffer> buffer = Get(path);
    ASSERT_TRUE(buffer) << c.name;
    const std::string lines = log.Take();
    if (std::string(c.warning).empty()) {
      EXPECT_EQ(lines.find("is not drawn"), std::string::npos) << c.name << ": " << lines;
      continue;
    }
    const std::string warning = "map '" + NHelper::ws2s(path) + "': " + c.warning;
    // The first search finds the expected warning; the second starts right after its end, so a
    // repeated or additional "is not drawn" line fails the case. Starting from the front would
    // find the expected warning itself.
    const size_t at = lines.find(warning);
    EXPECT_NE(at, std::string::npos) << c.name << ": " << lines;
    EXPECT_EQ(lines.find("is not drawn", at + warning.size()), std::string::npos) << c.name << ": one line";
  }
  // What the first case's map holds.
  const std::shared_ptr<CTilemapBuffer> drawn = Get(L"/test_data/tilemaps/drawn_fields.json");
  ASSERT_TRUE(drawn);
  const CTilemapBuffer::TilesetInfo& tiles = drawn->_tileset_infos.at(0);
  EXPECT_EQ(tiles.margin, 1);
  EXPECT_EQ(tiles.spacing, 2);
  EXPECT_TRUE(tiles.has_transparent_colour);
  // "#FF00ff" mixes upper and lower case digits; both have to be read, giving 255, 0, 255. The
  // second tileset has no such field, and its flag has to stay false.
  EXPECT_EQ(tiles.transparent_r, 255);
  EXPECT_EQ(tiles.transparent_g, 0);
  EXPECT_EQ(tiles.transparent_b, 255);
  EXPECT_EQ(drawn->_tileset_infos.at(1).offset_x, 3);
  EXPECT_EQ(drawn->_tileset_infos.at(1).offset_y, -2);
  EXPECT_FALSE(drawn->_tileset_infos.at(1).has_transparent_colour);
  const CTilemapBuffer::LayerInfo& top = drawn->_layer_info.at(L"top");
  // These values (0.25, 5 and -1.5) are exact in binary floating point, so a plain equality check
  // is sound. A value such as 0.1 would need a tolerance.
  EXPECT_EQ(top.opacity, 0.25f);
  EXPECT_EQ(top.offset_x, 5.0f);
  EXPECT_EQ(top.offset_y, -1.5f);
  // The opacity was changed on 'top' alone, so 'ground' must still be fully opaque.
  EXPECT_EQ(drawn->_layer_info.at(L"ground").opacity, 1.0f);
}

// A map whose JSON nests deeper than any map needs is refused with one line before it is parsed.
TEST_F(TilemapBufferTest, DeeplyNestedMapIsRefusedBeforeItIsParsed) {
  const std::string town = TownJson().dump();
  ASSERT_TRUE(town.ends_with("}"));
  // Cuts off the closing brace, adds one more key holding nested empty lists, and closes the
  // object again. The root object counts as the first level, hence levels - 1 brackets:
  // with_nesting(1024) is the object plus 1023 lists.
  const auto with_nesting = [&town](int levels) {
    return town.substr(0, town.size() - 1) + ",\"deep\":" + std::string(levels - 1, '[') +
           std::string(levels - 1, ']') + "}";
  };
  const tstring deep = AddMap("deep", with_nesting(20000));
  corvane_test::ConsoleLog log;
  EXPECT_FALSE(Get(deep));
  if (log.Active()) {
    const std::string lines = log.Take();
    EXPECT_NE(lines.find("'/test_data/tilemaps/deep.json' nests deeper than 1024 levels"), std::string::npos) << lines;
    // The pool's usual failure line must be missing, unlike for the damaged maps, which log it
    // beside the reader's reason.
    EXPECT_EQ(lines.find("loadFromStream FAILED"), std::string::npos) << lines;
  }
  // Exactly 1024 levels still load, so the limit is inclusive. The extra key is unknown to the
  // reader and does no harm.
  EXPECT_TRUE(Get(AddMap("at_the_limit", with_nesting(1024))));
}

// A file holding more values than any map may have is refused before it is parsed, whatever else it holds.
TEST_F(TilemapBufferTest, RefusesAFileOfTooManyValuesUnparsed) {
  std::string text = TownJson().dump();
  ASSERT_EQ(text.front(), '{');
  std::string padding = "\"padding\":[";
  // The loop adds 4194304 zeros and the line after it one more, so the list alone holds 4194305
  // values, one above the limit, whatever the town map adds.
  for (int i = 0; i < (1 << 22); ++i) padding += "0,";
  padding += "0],";
  // Position 1 is just behind the opening brace, and the padding ends in a comma that leads on to
  // the map's first key. The text stays valid JSON, so the refusal can come only from the count.
  text.insert(1, padding);
  const tstring path = AddMap("too_many_values", text);
  corvane_test::ConsoleLog log;
  EXPECT_FALSE(Get(path));
  const std::string lines = log.Take();
  EXPECT_NE(lines.find("map '/test_data/tilemaps/too_many_values.json' refused: the file holds more than 4194304 "
                       "values"),
            std::string::npos)
      << lines;
  EXPECT_EQ(lines.find("loadFromStream FAILED"), std::string::npos) << "one line for the refusal\n" << lines;
  // Commas inside texts are no values.
  Json commas = TownJson();
  // One text value of 4194304 commas. A count that took every comma for a value separator would
  // refuse this map, though it holds just one value more than the town map.
  commas["properties"] = std::string(1 << 22, ',');
  EXPECT_TRUE(Get(AddMap("commas_in_text", commas.dump())));
}

// What the reader takes as it stands: an empty tileset list, a repeated layer name, a skipped object layer, flip
// flags, and an empty animation, whose clock stays put.
TEST_F(TilemapBufferTest, AcceptsWhatTheFormatAllows) {
  Json map = TownJson();
  // The layers still hold gids that now belong to no tileset, and the map loads all the same: gids
  // are not checked against the tilesets while reading.
  map["tilesets"] = Json::array();
  // Renames 'top', so two layers share a name. The name list keeps both entries, but the layer
  // table is keyed by name and has one, in which the cells of both follow each other: 48 + 48 =
  // 96, the second layer starting at index 48.
  map["layers"][1]["name"] = "ground";
  // The flag is bit 31, so the value 2147483649 does not fit a signed int. It keeps its bits when
  // stored and reads back as a negative number, which is why the check below casts 0x80000001 to
  // int.
  map["layers"][1]["data"][0] = 2147483648u + 1u;  // the horizontal flip flag on gid 1
  auto buffer = Get(AddMap("lenient", map.dump()));
  ASSERT_TRUE(buffer);
  EXPECT_TRUE(buffer->_tileset_textures.empty());
  EXPECT_EQ(buffer->_layer_names, (std::vector<tstring>{L"ground", L"ground"}));
  ASSERT_EQ(buffer->_layer_info.size(), 1u);
  const std::vector<int>& data = buffer->_layer_info.at(L"ground").data;
  ASSERT_EQ(data.size(), 96u);
  EXPECT_EQ(data[48], static_cast<int>(0x80000001u)) << "gids are stored as read, flags included";

  Json empty_animation = TownJson();
  empty_animation["tilesets"][0]["tiles"][0]["animation"] = Json::array();
  buffer = Get(AddMap("empty_animation", empty_animation.dump()));
  ASSERT_TRUE(buffer);
  // With no frames the total duration is 0, and wrapping a clock at 0 has no meaningful result.
  // The clock has to stay at exactly 0; a NaN would fail the comparison too.
  buffer->AdvanceClocks(50);
  EXPECT_EQ(buffer->_tileset_infos[0].animations.at(4).clock_ms, 0.0f);
}

// Frames of 100 and 200 ms: 350 ms of updates leave the clock at 50; holders of one map share its clocks, and the
// pool's frame step advances every pooled map.
TEST_F(TilemapBufferTest, AnimationClocksWrapAtTheirTotal) {
  const tstring path = PooledTown();
  const std::shared_ptr<CTilemapBuffer> map = Get(path);
  ASSERT_TRUE(map);
  // The clock goes to 100, then 200, then 350, which is past the total of 300 and wraps to 50. The
  // remainder is kept; a reset to 0 would make the animation lose time at each round.
  for (double delta : {100.0, 100.0, 150.0}) map->AdvanceClocks(delta);
  EXPECT_FLOAT_EQ(map->_tileset_infos[0].animations.at(4).clock_ms, 50.0f);
  EXPECT_FLOAT_EQ(Get(path)->_tileset_infos[0].animations.at(4).clock_ms, 50.0f);
  // The pool's step takes its time from the time manager, so the test sets the frame time there.
  // The clock goes from 50 to 150, below the total, so a second advance in the same step would
  // show as 250.
  static_cast<qortests::CTimeMgr&>(qor::CTimeMgr::GetInstance()).SetDeltaUpdateMs(100);
  CTilemapBufferMgr::GetInstance().Update();
  EXPECT_FLOAT_EQ(map->_tileset_infos[0].animations.at(4).clock_ms, 150.0f);

  const CTilemapBuffer copy(*map);
  EXPECT_EQ(copy._tileset_textures[0], map->_tileset_textures[0]) << "copies share the textures";
}

}  // namespace
