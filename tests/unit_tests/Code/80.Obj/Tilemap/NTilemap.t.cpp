// Checks of tile maps on screen: the object tree a map file makes, its layers read back as pixels through the
// camera at two positions (tiles in place, far tiles culled, an animated tile's frames, the second tileset), maps
// against the editor's own pictures, turned maps without seams, a hidden layer, and the tree saved and loaded.
#include "80.Obj/Tilemap/NTilemap.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/Camera/NCamera.h"
#include "81.Components/Buffers/TilemapBuffer/TilemapBuffer.h"
#include "81.Components/Node.h"
#include "81.Components/Transform/Transform.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/PathfinderMgr/PathfinderMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "88.Managers/ResourceMgrs/00/NStream.h"
#include "89.Misc/Helper.h"
#include "90.Utility/GL/Framebuffer.h"
#include "90.Utility/GL/GLState.h"
#include "Code/81.Components/Buffers/TilemapData.h"
#include "Code/88.Managers/ResourceMgrs/TextureMgr/ImageFiles.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/PixelReadback.h"

namespace {

using corvane_check::Pixels;
using corvane_check::Rgba;
using qor::NTilelayer;
using qor::NTilemap;

// The map from the "Maps/" folder, as scripts name it.
constexpr const wchar_t* kTown = L"town/town.json";
constexpr int kView = 16;

constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kMagenta{255, 0, 255, 255},
    kCyan{0, 255, 255, 255}, kWhite{255, 255, 255, 255}, kOrange{255, 128, 0, 255}, kBlack{0, 0, 0, 255};

class NTilemapTest : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    qor::CCameraMgr::GetInstance().SetViewportSize({kView, kView});
    ASSERT_TRUE(qor::CRenderMgr::GetInstance().Init(kView, kView));
    tilemap_checks::PooledTown(CheckStreamLoadMgr());
  }
  void TearDown() override {
    EXPECT_TRUE(TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__));
    ObjCreationFixture::TearDown();
  }

  static std::shared_ptr<NTilemap> AddTown(int step = 1) {
    std::shared_ptr<NTilemap> map = NTilemap::Create(L"map", kTown, step);
    if (map) qor::CObjMgr::GetInstance().AddToEntities(map);
    return map;
  }
  static NTilelayer& Layer(NTilemap& map, size_t k) {
    return static_cast<NTilelayer&>(*map.GetState().GetComponent<qor::CNode>().GetChildren().at(k));
  }
  // The scene through the camera placed at (x, y), on black.
  static Pixels Draw(float x, float y) {
    qor::CoreHelper::Entities()
        .pCamera->ChangeState(qor::NStateGetMethod::PUSH)
        .GetComponent<qor::CTransform>()
        .SetPositionXY({x, y});
    qor::CCameraMgr::GetInstance().RecalculateMatrices();
    qor::CRenderMgr& render = qor::CRenderMgr::GetInstance();
    render.GetFrameBuffer()->clearColour({0, 0, 0, 1});
    render.BindForRendering();
    qor::GL::SetDepthTest(false);
    render.RenderEntities();
    return corvane_check::ReadPixels(*render.GetFrameBuffer());
  }
};

// The map "map" with the layers "map_ground" (layer value 0) and "map_top" (1), all of the map's pixel size with
// centred origins; the object layer makes no object.
TEST_F(NTilemapTest, MakesOneLayerObjectPerTileLayer) {
  for (const int step : {1, 0}) {
    const std::shared_ptr<NTilemap> map = NTilemap::Create(L"map", kTown, step);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->GetNType(), qor::NType::tilemap);
    const auto& children = map->GetState().GetComponent<qor::CNode>().GetChildren();
    ASSERT_EQ(children.size(), 2u);
    const std::vector<std::pair<tstring, tstring>> expected{{L"map_ground", L"ground"}, {L"map_top", L"top"}};
    for (size_t k = 0; k < 2; ++k) {
      NTilelayer& layer = Layer(*map, k);
      EXPECT_EQ(layer.GetNType(), qor::NType::tilemap_layer);
      EXPECT_EQ(layer.GetName(), expected[k].first);
      EXPECT_EQ(layer.GetLayerName(), expected[k].second);
      const qor::CTransform& t = layer.GetState().GetComponent<qor::CTransform>();
      EXPECT_EQ(t.getQorR(), static_cast<float>(k * step)) << "step " << step;
      EXPECT_EQ(t.GetBounds(), (CoreMath::Vector3{64, 48, 0}));
      EXPECT_EQ(t.GetOrigin(), (CoreMath::Vector3{0.5f, 0.5f, 0}));
      EXPECT_EQ(layer.Buffer(), Layer(*map, 0).Buffer()) << "one shared buffer";
    }
    EXPECT_EQ(map->GetState().GetComponent<qor::CTransform>().GetBounds(), (CoreMath::Vector3{64, 48, 0}));
  }
  EXPECT_FALSE(NTilemap::Create(L"none", L"/test_data/tilemaps/missing.json", 1));
  EXPECT_FALSE(NTilelayer::Create(L"none", L"/test_data/tilemaps/missing.json", L"ground"));
}

// Camera at the origin: the four top-left tiles, the white top tile over red ground; only the tiles near the view
// are drawn. Camera at (40, 32): the second tileset's orange tile. At (16, 8): the animated tile shows its first
// frame (magenta) through the end of that frame's 100 ms, then its second (cyan).
TEST_F(NTilemapTest, LayersReadBackAtTwoCameraPositions) {
  const std::shared_ptr<NTilemap> map = AddTown();
  ASSERT_TRUE(map);
  qor::CTilemapBuffer& buffer = *Layer(*map, 0).Buffer();

  Pixels origin = Draw(0, 0);
  EXPECT_EQ(origin.atFromTop(3, 3), kWhite);
  EXPECT_EQ(origin.atFromTop(11, 3), kGreen);
  EXPECT_EQ(origin.atFromTop(3, 11), kGreen);
  EXPECT_EQ(origin.atFromTop(11, 11), kBlue);
  EXPECT_EQ(origin.atFromTop(0, 0), kWhite) << "cells start at the image's top-left corner";
  EXPECT_EQ(origin.atFromTop(15, 15), kBlue);
  // The top layer drew last: its one tile near the view. The ground's 3 x 3 tiles near the view were drawn, not
  // its 48.
  EXPECT_EQ(buffer.GetLastDrawStats().tiles, 2) << "top layer: the white and the animated tile";
  Layer(*map, 0).DoRender();
  EXPECT_EQ(buffer.GetLastDrawStats().tiles, 9);
  EXPECT_EQ(buffer.GetLastDrawStats().binds, 1);

  Pixels far = Draw(40, 32);
  EXPECT_EQ(far.atFromTop(3, 3), kOrange);
  EXPECT_EQ(far.atFromTop(11, 3), kBlue) << "ground (6, 4)";

  Pixels animated = Draw(16, 8);
  EXPECT_EQ(animated.atFromTop(3, 3), kMagenta);
  EXPECT_EQ(animated.atFromTop(11, 3), kRed);
  EXPECT_EQ(animated.atFromTop(3, 11), kRed);
  buffer.AdvanceClocks(100);
  EXPECT_EQ(Draw(16, 8).atFromTop(3, 3), kMagenta) << "a clock at the first frame's end shows the first frame";
  buffer.AdvanceClocks(0.5);
  EXPECT_EQ(Draw(16, 8).atFromTop(3, 3), kCyan);
  buffer.AdvanceClocks(200);
  EXPECT_EQ(Draw(16, 8).atFromTop(3, 3), kMagenta) << "the clock wrapped";
}

// Tiles carrying the editor's flip flags are drawn flipped as the editor shows them, and the tiles after them are
// drawn too, with no failed check. The tile is the 16 x 16 corner of tiles.png: red, green over magenta, cyan.
TEST_F(NTilemapTest, FlippedTilesDrawAsTheEditorShowsThem) {
  constexpr uint32_t kH = 0x80000000u, kV = 0x40000000u, kD = 0x20000000u, kHex = 0x10000000u;
  const struct {
    uint32_t flags;
    Rgba top_left, top_right, bottom_left, bottom_right;
  } cases[] = {
      {0, kRed, kGreen, kMagenta, kCyan},
      {kH, kGreen, kRed, kCyan, kMagenta},
      {kV, kMagenta, kCyan, kRed, kGreen},
      {kH | kV, kCyan, kMagenta, kGreen, kRed},
      {kD, kRed, kMagenta, kGreen, kCyan},
      {kD | kH, kMagenta, kRed, kCyan, kGreen},  // a quarter turn clockwise
      {kD | kV, kGreen, kCyan, kRed, kMagenta},  // a quarter turn anticlockwise
      {kD | kH | kV, kCyan, kGreen, kMagenta, kRed},
      {kHex, kRed, kGreen, kMagenta, kCyan},  // the hexagonal maps' flag means nothing here
  };
  std::string data;
  for (const auto& c : cases) data += (data.empty() ? "" : ",") + std::to_string(c.flags | 1u);
  const std::string map =
      R"({"infinite": false, "orientation": "orthogonal", "width": 9, "height": 1, "tilewidth": 16,
          "tileheight": 16, "tilesets": [{"firstgid": 1, "image": "./tiles.png", "tilewidth": 16,
          "tileheight": 16, "imagewidth": 32, "imageheight": 16, "margin": 0, "spacing": 0, "columns": 2,
          "tilecount": 2}], "layers": [{"name": "flips", "type": "tilelayer", "visible": true, "data": [)" +
      data + "]}]}";
  CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Maps/town/flips.json", map);
  const std::shared_ptr<NTilemap> flips = NTilemap::Create(L"flips", L"town/flips.json", 1);
  ASSERT_TRUE(flips);
  qor::CObjMgr::GetInstance().AddToEntities(flips);
  _app.TakeMessages();
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Pixels pixels = Draw(16.0f * static_cast<float>(k), 0);
    EXPECT_EQ(pixels.atFromTop(4, 4), cases[k].top_left) << "tile " << k;
    EXPECT_EQ(pixels.atFromTop(12, 4), cases[k].top_right) << "tile " << k;
    EXPECT_EQ(pixels.atFromTop(4, 12), cases[k].bottom_left) << "tile " << k;
    EXPECT_EQ(pixels.atFromTop(12, 12), cases[k].bottom_right) << "tile " << k;
  }
  for (const std::string& message : _app.TakeMessages())
    EXPECT_EQ(message.find("FAILED CHECK"), std::string::npos) << message;
}

// Maps drawn as the editor draws them, pixel for pixel against the editor's own picture of each (made by
// tests/data/make_tiled_references.py with tmxrasterizer): non-square tiles with every flip (turned tiles stand on
// their cell's bottom-left corner), tiles larger than the grid, margins and spacing, a transparent colour, a tile
// offset, a layer's opacity and offset. The editor's picture has transparent pixels; the engine draws on black.
TEST_F(NTilemapTest, MapsLookAsTheEditorDrawsThem) {
  for (const tstring name : {L"wide", L"tall", L"oversized", L"fields"}) {
    SCOPED_TRACE(NHelper::ws2s(name));
    for (const tstring& file :
         std::vector<tstring>{name + L".json", L"wide.png", L"tall.png", L"fields_a.png", L"fields_b.png"}) {
      const std::shared_ptr<NStream> stream = ::CStreamLoadMgr::GetInstance().get_stream(
          L"/test_data/tiled_refs/" + file, StreamLifetime::temporary, ::CStreamLoadMgr::GetPath::read_data_dir);
      if (stream) CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Maps/refs/" + file, stream->getData());
    }
    const std::shared_ptr<NStream> reference_file =
        ::CStreamLoadMgr::GetInstance().get_stream(L"/test_data/tiled_refs/" + name + L"_reference.png",
                                                   StreamLifetime::temporary, ::CStreamLoadMgr::GetPath::read_data_dir);
    ASSERT_TRUE(reference_file);
    const std::string& bytes = reference_file->getData();
    int width = 0;
    int height = 0;
    int channels = 0;
    const std::unique_ptr<stbi_uc, void (*)(void*)> reference(
        stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()), &width,
                              &height, &channels, 4),
        stbi_image_free);
    ASSERT_TRUE(reference);

    const std::shared_ptr<NTilemap> map = NTilemap::Create(name, L"refs/" + name + L".json", 1);
    ASSERT_TRUE(map);
    qor::CObjMgr::GetInstance().AddToEntities(map);
    qor::CCameraMgr::GetInstance().SetViewportSize({width, height});
    ASSERT_TRUE(qor::CRenderMgr::GetInstance().Init(width, height));
    const Pixels drawn = Draw(0, 0);
    ASSERT_EQ(drawn.width(), width);
    int differ = 0;
    std::string first;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const stbi_uc* p = reference.get() + (static_cast<size_t>(y) * width + x) * 4;
        // The editor's pixel over black.
        const auto over_black = [&](int c) { return (p[c] * p[3] + 127) / 255; };
        const Rgba want{static_cast<uint8_t>(over_black(0)), static_cast<uint8_t>(over_black(1)),
                        static_cast<uint8_t>(over_black(2)), 255};
        const Rgba got = drawn.atFromTop(x, y);
        const bool close =
            std::abs(got.r - want.r) <= 2 && std::abs(got.g - want.g) <= 2 && std::abs(got.b - want.b) <= 2;
        if (close) continue;
        if (differ++ == 0)
          first = "first at (" + std::to_string(x) + ", " + std::to_string(y) + "): drawn " +
                  testing::PrintToString(got) + ", the editor " + testing::PrintToString(want);
      }
    }
    EXPECT_EQ(differ, 0) << differ << " of " << width * height << " pixels differ; " << first;
    map->Destroy();
    qor::CObjMgr::GetInstance().RemoveDead();
  }
}

// A turned map (the camera turned, or the map itself) shows nothing of its tilesets' pictures beyond each tile's own
// cell: not the spacing and margin pixels of a tileset cut with a margin and spacing of 1, nor the neighbouring
// tiles of one without. Each tileset holds 3 x 3 tiles of 8 x 8 pixels, every tile a colour of its own, the spacing
// a colour no tile has; the map is a checkerboard of the top-left tile and the middle one, so the middle one's four
// neighbours and the top-left one's margin lie around what is drawn. Read back at small angles, every pixel is one
// of the two tiles' colours or the black behind the map (none between two tiles).
TEST_F(NTilemapTest, TurnedMapsShowNothingBeyondTheirTilesCells) {
  constexpr int kTile = 8, kCells = 3, kMapTiles = 12, kSide = 160;
  const std::array<Rgba, kCells * kCells> colours{{{255, 0, 0, 255},
                                                   {0, 255, 0, 255},
                                                   {0, 0, 255, 255},
                                                   {255, 255, 0, 255},
                                                   {0, 255, 255, 255},
                                                   {255, 128, 0, 255},
                                                   {128, 0, 255, 255},
                                                   {255, 255, 255, 255},
                                                   {0, 128, 64, 255}}};
  constexpr Rgba kSpacing{255, 0, 255, 255};
  const auto tileset_png = [&](int gap) {
    const int side = 2 * gap + kCells * kTile + (kCells - 1) * gap;
    std::vector<uint8_t> pixels;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const int cx = (x - gap) / (kTile + gap);
        const int cy = (y - gap) / (kTile + gap);
        const bool in_cell = x >= gap && y >= gap && cx < kCells && cy < kCells && (x - gap) % (kTile + gap) < kTile &&
                             (y - gap) % (kTile + gap) < kTile;
        const Rgba c = in_cell ? colours[cy * kCells + cx] : kSpacing;
        pixels.insert(pixels.end(), {c.r, c.g, c.b, c.a});
      }
    return std::make_pair(side, texture_checks::Png(side, side, 4, pixels));
  };
  std::string data;
  for (int i = 0; i < kMapTiles * kMapTiles; ++i)
    data += (i == 0 ? "" : ",") + std::string((i / kMapTiles + i % kMapTiles) % 2 == 0 ? "1" : "5");
  const Rgba kTileColours[] = {colours[0], colours[4]};

  for (const int gap : {1, 0}) {
    SCOPED_TRACE(gap == 1 ? "margin and spacing 1" : "no spacing");
    const auto [side, png] = tileset_png(gap);
    const tstring name = gap == 1 ? L"spaced" : L"packed";
    CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Maps/seams/" + name + L".png", png);
    const std::string map = fmt::format(
        R"({{"infinite": false, "orientation": "orthogonal", "width": {0}, "height": {0}, "tilewidth": {1},
            "tileheight": {1}, "tilesets": [{{"firstgid": 1, "image": "./{2}.png", "tilewidth": {1},
            "tileheight": {1}, "imagewidth": {3}, "imageheight": {3}, "margin": {4}, "spacing": {4},
            "columns": {5}, "tilecount": {6}}}], "layers": [{{"name": "tiles", "type": "tilelayer",
            "visible": true, "data": [{7}]}}]}})",
        kMapTiles, kTile, NHelper::ws2s(name), side, gap, kCells, kCells * kCells, data);
    CheckStreamLoadMgr().AddVirtualBinaryFile(L"/Maps/seams/" + name + L".json", map);
    const std::shared_ptr<NTilemap> tiles = NTilemap::Create(name, L"seams/" + name + L".json", 1);
    ASSERT_TRUE(tiles);
    qor::CObjMgr::GetInstance().AddToEntities(tiles);
    qor::CCameraMgr::GetInstance().SetViewportSize({kSide, kSide});
    ASSERT_TRUE(qor::CRenderMgr::GetInstance().Init(kSide, kSide));
    qor::CTransform& map_transform = tiles->ChangeState(qor::NStateGetMethod::PUSH).GetComponent<qor::CTransform>();
    map_transform.SetPositionXY({32, 32});
    qor::CTransform& camera =
        qor::CoreHelper::Entities().pCamera->ChangeState(qor::NStateGetMethod::PUSH).GetComponent<qor::CTransform>();

    // The angles in tenths of a degree, turning the camera and then the map.
    for (const bool turn_camera : {true, false}) {
      for (const int tenths : {0, 7, 20, 35, 50, 115, -30, -263}) {
        const float degrees = static_cast<float>(tenths) / 10.0f;
        (turn_camera ? camera : map_transform).SetRotation({0, 0, degrees});
        (turn_camera ? map_transform : camera).SetRotation({0, 0, 0});
        const Pixels drawn = Draw(0, 0);
        int stray = 0;
        int covered = 0;
        std::string first;
        for (int y = 0; y < kSide; ++y)
          for (int x = 0; x < kSide; ++x) {
            const Rgba got = drawn.atFromTop(x, y);
            if (got == kBlack) {
              // Black with the map all round is a gap between two tiles.
              bool enclosed = x >= 2 && y >= 2 && x < kSide - 2 && y < kSide - 2;
              for (int dy = -2; enclosed && dy <= 2; dy += 2)
                for (int dx = -2; enclosed && dx <= 2; dx += 2)
                  if ((dx != 0 || dy != 0) && drawn.atFromTop(x + dx, y + dy) == kBlack) enclosed = false;
              if (!enclosed) continue;
            } else if (got == kTileColours[0] || got == kTileColours[1]) {
              ++covered;
              continue;
            }
            if (stray++ == 0)
              first =
                  " first at (" + std::to_string(x) + ", " + std::to_string(y) + "): " + testing::PrintToString(got);
          }
        EXPECT_EQ(stray, 0) << (turn_camera ? "camera" : "map") << " turned by " << tenths / 10.0
                            << " degrees:" << first;
        EXPECT_GT(covered, kMapTiles * kMapTiles * kTile * kTile * 9 / 10) << "the map is in view";
      }
    }
    camera.SetRotation({0, 0, 0});
    tiles->Destroy();
    qor::CObjMgr::GetInstance().RemoveDead();
  }
}

// A hidden layer draws nothing; a layer name the map lacks draws nothing either.
TEST_F(NTilemapTest, HiddenAndUnknownLayersDrawNothing) {
  const std::shared_ptr<NTilemap> map = AddTown();
  ASSERT_TRUE(map);
  qor::CTilemapBuffer& buffer = *Layer(*map, 0).Buffer();
  buffer._layer_info.at(L"ground").visible = false;
  buffer._layer_info.at(L"top").visible = false;
  const Pixels hidden = Draw(0, 0);
  for (int y = 0; y < kView; ++y)
    for (int x = 0; x < kView; ++x) ASSERT_EQ(hidden.atFromTop(x, y), kBlack) << x << "," << y;

  const std::shared_ptr<NTilelayer> unknown = NTilelayer::Create(L"unknown", kTown, L"nothing");
  ASSERT_TRUE(unknown);
  unknown->DoRender();
  EXPECT_EQ(unknown->Buffer()->GetLastDrawStats().tiles, 0);
}

// Saved and loaded, the map comes back as the same tree; the layers find their map again by its path and draw.
// A layer without its map gives no map to share: nothing, with the failed check, where a map that all such layers
// shared stood before.
TEST_F(NTilemapTest, ALayerWithoutAMapHasNoBuffer) {
  NTilelayer first(L"first", L"ground");
  NTilelayer second(L"second", L"ground");
  _app.TakeMessages();
  EXPECT_FALSE(first.HasBuffer());
  EXPECT_EQ(first.Buffer(), nullptr);
  EXPECT_EQ(second.Buffer(), nullptr);
  std::string checks;
  for (const std::string& message : _app.TakeMessages()) checks += message + "\n";
  EXPECT_NE(checks.find("FAILED CHECK: _buffer"), std::string::npos) << checks;
}

TEST_F(NTilemapTest, SaveAndLoadRestoreTheTree) {
  const std::shared_ptr<NTilemap> map = AddTown(2);
  ASSERT_TRUE(map);
  map->ChangeState(qor::NStateGetMethod::PUSH).GetComponent<qor::CTransform>().setQorPositionXYR({-8, -8, 3});
  pugi::xml_document doc;
  ASSERT_TRUE(qor::CObjMgr::GetInstance().SaveToData(doc));
  const pugi::xml_node saved_layer = doc.find_node([](pugi::xml_node n) {
    return std::string(n.name()) == "obj" && std::string(n.attribute("name").as_string()) == "map_top";
  });
  ASSERT_TRUE(saved_layer);
  EXPECT_STREQ(saved_layer.child("properties").attribute("filepathFromQorTop").as_string(), "/Maps/town/town.json");
  EXPECT_STREQ(saved_layer.child("properties").attribute("_layer_name").as_string(), "top");

  qor::CObjMgr::GetInstance().CreateFromData(doc);
  const std::shared_ptr<qor::NObj> loaded = qor::CObjHelper::getObjWithName(L"map");
  ASSERT_TRUE(loaded);
  ASSERT_NE(loaded, map);
  auto loaded_map = std::dynamic_pointer_cast<NTilemap>(loaded);
  ASSERT_TRUE(loaded_map);
  ASSERT_EQ(loaded_map->GetState().GetComponent<qor::CNode>().GetChildren().size(), 2u);
  NTilelayer& top = Layer(*loaded_map, 1);
  EXPECT_EQ(top.GetName(), L"map_top");
  EXPECT_EQ(top.GetLayerName(), L"top");
  EXPECT_EQ(top.GetState().GetComponent<qor::CTransform>().getQorR(), 2.0f);
  EXPECT_TRUE(top.HasBuffer());
  // The map moved up-left by one tile: the view's top-left tile is ground (1, 1), blue.
  EXPECT_EQ(Draw(0, 0).atFromTop(3, 3), kBlue);
}

// Switching the walk area's layer off takes the walk area with it.
TEST_F(NTilemapTest, DisablingTheWalkLayerClearsTheWalkArea) {
  const std::shared_ptr<NTilemap> map = AddTown();
  ASSERT_TRUE(map);
  qor::CPathfinderMgr& pathfinder = qor::CPathfinderMgr::GetInstance();
  ASSERT_TRUE(pathfinder.setWalkArea(L"map_ground"));
  ASSERT_TRUE(pathfinder.HasWalkAreaObj());
  EXPECT_EQ(pathfinder.GetWalkAreaObj(), &Layer(*map, 0));
  Layer(*map, 1).setRunState(qor::NRunState::not_created);
  EXPECT_TRUE(pathfinder.HasWalkAreaObj()) << "another layer";
  Layer(*map, 0).setRunState(qor::NRunState::not_created);
  EXPECT_FALSE(pathfinder.HasWalkAreaObj());
}

}  // namespace
