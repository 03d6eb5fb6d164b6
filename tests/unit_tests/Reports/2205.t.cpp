// Regression scenario of report 2205: an image moved by a waiting movex stands at its destination, with a new
// world matrix, after nothing but the object manager's last-update pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <glm/mat4x4.hpp>
#include <vector>

#include "80.Obj/00/StateObj.h"
#include "81.Components/Transform/Transform.h"
#include "87.CmdHandlers/CmdHandlerEntities.h"
#include "87.CmdHandlers/CmdHandlerTween.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/ObjMgr/ObjMgr.h"
#include "88.Managers/ParserMgr/ParserMgr.h"
#include "89.Misc/Helper.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

// Two matrices differ when some pair of elements does under a fuzzy compare: relative, absolute near zero.
bool MatricesDiffer(const glm::mat4& a, const glm::mat4& b) {
  constexpr float kEpsilon = 1e-5f;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) {
      const float x = a[c][r];
      const float y = b[c][r];
      const float scale = std::max(std::abs(x), std::abs(y));
      if (std::abs(x - y) > kEpsilon * std::max(scale, 1.0f)) return true;
    }
  return false;
}

class ReportTest2205 : public ObjCreationFixture {};

TEST_F(ReportTest2205, Move) {
  ParseInfo cg_info{
      L"", L"", {L"", L"obj", NConstants::test_data_absolute_directory + L"mirel_01.png", L"0", L"0", L"89"}, 0, -1};
  ASSERT_EQ(NCommands::Execute_cg(cg_info), CommandResult::success);
  const qor::ObjSearchResult result = qor::CObjHelper::searchObjWithName(L"obj", {qor::NType::cg}, true);
  ASSERT_TRUE(result.is_valid_search && result.foundEntity);

  qor::CTransform& transform_before = result.foundEntity->ChangeAbstractStateInPlace().GetComponent<qor::CTransform>();
  const glm::mat4 before = transform_before.GetWorldMatrix();

  qor::CParserMgr::GetInstance().CurParser().setParserState(qor::ParserState::TRY_WAIT_CMDFIN);
  const ParseInfo move_info{L"", L"", {L"", L"obj", L"500", L"1"}, 0, -1};
  NCommands::Execute_movex(move_info);
  qor::CObjMgr::GetInstance().Update_Last();

  qor::CTransform& transform = result.foundEntity->ChangeAbstractStateInPlace().GetComponent<qor::CTransform>();
  EXPECT_FLOAT_EQ(transform.getQorPositionTLXYR().x, 500.0f);
  EXPECT_TRUE(MatricesDiffer(before, transform.GetWorldMatrix()));
}

}  // namespace
