// Shared by the particle, particle maker and particle command checks: a small frame drawn through the render pass,
// 2x2 pictures, makers registered like the command does, and frame steps of a chosen length.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "00.Core/CoreHelper.h"
#include "00.Core/VNState/SysVars.h"
#include "00.Core/VNState/VNState.h"
#include "80.Obj/00/Root.h"
#include "80.Obj/Particle/NParticle.h"
#include "80.Obj/Particle/NParticleMaker.h"
#include "81.Components/Node.h"
#include "88.Managers/CameraMgr/CameraMgr.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/RenderMgr/RenderMgr.h"
#include "88.Managers/RenderMgr/RenderUtilities.h"
#include "Code/81.Components/Buffers/SpriteDrawing.h"
#include "Utilities/88.ManagersOverride/TimeMgr/TimeMgr.h"
#include "Utilities/Fixtures/Fixtures.h"
#include "Utilities/PixelReadback.h"

namespace particle_checks {

using corvane_check::Pixels;
using corvane_check::Rgba;

inline constexpr int kFrameW = 16;
inline constexpr int kFrameH = 8;
inline constexpr Rgba kBlack{0, 0, 0, 255};

class ParticleFixture : public ObjCreationFixture {
 protected:
  void SetUp() override {
    ObjCreationFixture::SetUp();
    if (HasFatalFailure()) return;
    qor::CoreHelper::CoreVars().gameplaymode = true;
    qor::SysVars& vars = qor::CoreHelper::SysVars();
    vars.imageDefaultQuality.getCurValToModify() = 0;
    vars.use_depth_test.PushNewVal(false);
    vars.clear.PushNewVal({0, 0, 0, 255});
    qor::CCameraMgr::GetInstance().SetViewportSize({kFrameW, kFrameH});
    qor::CCameraMgr::GetInstance().RecalculateMatrices();
    ASSERT_TRUE(qor::CRenderMgr::GetInstance().Init(kFrameW, kFrameH));
    sprite_checks::AddPicture(CheckStreamLoadMgr(), L"white2.png", 2, 2, std::vector<Rgba>(4, sprite_checks::kWhite));
    sprite_checks::AddPicture(CheckStreamLoadMgr(), L"red2.png", 2, 2, std::vector<Rgba>(4, sprite_checks::kRed));
  }
  void TearDown() override {
    EXPECT_TRUE(TECORE_CHECK_RENDERER_STATUS(__FILE__, __LINE__));
    ObjCreationFixture::TearDown();
  }

  static void SetDelta(float ms) {
    static_cast<qortests::CTimeMgr&>(qor::CTimeMgr::GetInstance()).SetDeltaUpdateMs(ms);
  }
  // One frame of the object's update pass (its children follow it).
  static void Step(qor::NObj& obj, float ms) {
    SetDelta(ms);
    obj.DoUpdate();
  }
  // A whole frame through the render pass, read back (y from the bottom; atFromTop reads from the top).
  static Pixels Frame() {
    EXPECT_TRUE(qor::CRenderMgr::GetInstance().Render());
    return corvane_check::ReadPixels(*qor::CRenderMgr::GetInstance().GetFrameBuffer());
  }
  static void AttachToRoot(const std::shared_ptr<qor::NObj>& obj) {
    ASSERT_TRUE(qor::CoreHelper::Entities()
                    .pRoot->ChangeAbstractState(qor::NStateGetMethod::PUSH)
                    .GetComponent<qor::CNode>()
                    .AddChild(obj));
  }
  // A registered maker, its ranges set first by the callback when one is given; null (a failed expectation) when it
  // cannot be made. Registering runs its first frame (of 0 ms), which spawns one particle at once.
  static std::shared_ptr<qor::NParticleMaker> AddMaker(const tstring& name, int x, int y, int lifetime_min,
                                                       int lifetime_max, int count_max,
                                                       const std::function<void(qor::sParticleMaker&)>& ranges = {},
                                                       const tstring& image = L"white2.png") {
    auto maker = qor::NParticleMaker::Create(name, image, x, y, 1, lifetime_min, lifetime_max, count_max);
    EXPECT_TRUE(maker);
    if (!maker) return nullptr;
    if (ranges) ranges(maker->ChangeState(qor::NStateGetMethod::PUSH));
    SetDelta(0);
    if (!qor::CObjMgr::GetInstance().AddToEntities(maker)) return nullptr;
    return maker;
  }
  // The particles of the maker's array, running or not, in the order they came.
  static std::vector<qor::ParticleValues> ParticlesOf(qor::NParticleMaker& maker) { return maker.GetParticles(); }
  // The maker's particles of both kinds that still run.
  static size_t RunningParticles(qor::NParticleMaker& maker) { return maker.RunningParticleCount(); }
  // The particle object that stands for a particle of an array (as it is saved).
  static std::shared_ptr<qor::NParticle> AsObject(const qor::ParticleValues& values) {
    auto particle = qor::NParticle::Create(L"white2.png");
    EXPECT_TRUE(particle);
    if (!particle) return nullptr;
    particle->Uncount();
    qor::NParticleMaker::FillParticleObject(values, *particle);
    return particle;
  }
};

}  // namespace particle_checks
