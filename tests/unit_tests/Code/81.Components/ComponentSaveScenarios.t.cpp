// The components' save elements: a component with its defaults is written under a root element and read back
// equal (a default must survive, white colour and the not-started play state included); and positive values set
// on a transform read back as given.
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include "81.Components/Colour/Colour.h"
#include "81.Components/Playable/Playable.h"
#include "81.Components/Renderable/Renderable.h"
#include "81.Components/Transform/Transform.h"
#include "81.Components/Volume/Volume.h"

namespace {

template <class Component>
void ExpectDefaultReadsBackEqual() {
  const Component component;
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("root");
  component.SaveToData(root);
  const auto read = Component::CreateFromData(root.first_child());
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(*read, component);
}

TEST(ColourTest, Basic) {
  ExpectDefaultReadsBackEqual<qor::CColour>();
  EXPECT_EQ(qor::CColour(), qor::CColour({255, 255, 255, 255})) << "the default is white";
}

TEST(PlayableTest, Basic) {
  ExpectDefaultReadsBackEqual<qor::CPlayable>();
  EXPECT_EQ(qor::CPlayable(), qor::CPlayable(qor::PlayState::not_started));
}

TEST(RenderableTest, Basic) { ExpectDefaultReadsBackEqual<qor::CRenderable>(); }

TEST(VolumeTest, Basic) { ExpectDefaultReadsBackEqual<qor::CVolume>(); }

TEST(CTransform, PositiveNos) {
  qor::CTransform transform;
  transform.setQorPositionXYR({12.5f, 7.25f, 30});
  transform.SetRotation({0, 0, 30});
  EXPECT_EQ(transform.GetPositionXY(), (CoreMath::Vector2<float>{12.5f, 7.25f}));
  EXPECT_EQ(transform.getQorPositionTLXYR().z, 30.0f);
  EXPECT_EQ(transform.GetRotation(), (CoreMath::Vector3{0, 0, 30}));
}

}  // namespace
