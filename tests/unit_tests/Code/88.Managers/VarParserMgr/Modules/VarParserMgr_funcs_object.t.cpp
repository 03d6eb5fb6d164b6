// Recorded scenarios of the object functions (suite VarParserFuncsObjectTest) and checks of their edges.
#include <fmt/xchar.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "80.Obj/00/Obj.h"
#include "80.Obj/00/StateObj.h"
#include "81.Components/Transform/Transform.h"
#include "87.CmdHandlers/CmdHandlerEntities.h"
#include "87.CmdHandlers/CmdHandlerMedia.h"
#include "87.CmdHandlers/CmdHandlerText.h"
#include "88.Managers/CommandMgr/CommandHelper.h"
#include "88.Managers/ObjMgr/ObjHelper.h"
#include "88.Managers/VarParserMgr/VarParser/VarParser.h"
#include "88.Managers/VarParserMgr/VarParserMgr.h"
#include "89.Misc/Helper.h"
#include "Utilities/Fixtures/Fixtures.h"

namespace {

using Calc::TokenType;
using qor::CTransform;

// Script functions that ask about live objects are checked against objects created through the
// engine's commands. A test first runs a command such as Execute_empty or Execute_text, then
// evaluates an expression that refers to the object by name, so the order of these two steps
// matters. Transform results are compared either with worked-out numbers or with where the
// object's own transform goes for the same step. Failure messages are read from the variable
// manager's evaluator, not from the fixture's.
class VarParserFuncsObjectTest : public ObjCreationFixture {
 protected:
  std::shared_ptr<Calc::Token> Eval(const tstring& text) { return _varparser.Evaluate(text, true); }

  // Sets the tokens and leaves the other members of ParseInfo at their defaults. The commands
  // called here take their arguments from index 1 on, so callers put an empty string first.
  static ParseInfo Tokens(std::vector<tstring> tokens) {
    ParseInfo info;
    info.tokens = std::move(tokens);
    return info;
  }
  // Returns void because ASSERT requires it. A failure ends this helper but not the calling test,
  // which goes on to its own checks.
  static void MakeEmpty(const tstring& x, const tstring& y, const tstring& r) {
    ASSERT_EQ(NCommands::Execute_empty(Tokens({L"", L"obj", x, y, r})), CommandResult::success);
  }
  // The object must exist, as the lookup result is dereferenced at once; the rotation tests check
  // for it beforehand. The reference leads to the object's own component, so changes made through
  // it are seen by later evaluations.
  static CTransform& TransformOf(const tstring& name) {
    return qor::CObjHelper::getObjWithName(name)->ChangeAbstractStateInPlace().GetComponent<CTransform>();
  }
  static const Calc::ListToken& AsList(const std::shared_ptr<Calc::Token>& token) {
    return dynamic_cast<const Calc::ListToken&>(*token);
  }
  // The list's three elements, each required to be a number.
  static std::vector<float> Numbers(const std::shared_ptr<Calc::Token>& token) {
    std::vector<float> values;
    for (const auto& element : AsList(token)._content) {
      // EXPECT and not ASSERT, since this function returns a value. The number of elements is not
      // checked here; callers compare the size with 3 before indexing.
      EXPECT_TRUE(element->IsNumber());
      values.push_back(static_cast<float>(element->number));
    }
    return values;
  }
  // Cuts the digits after the fourth and does not round: 0.29289 gives 2928. Comparing whole
  // numbers hides the small float differences between two ways of computing the same place.
  static int64_t FourDecimals(float value) { return static_cast<int64_t>(value * 10000.0f); }
  // The expression's three numbers equal, to four decimals, where MoveLocal of (-1, 0, 0) takes "obj".
  void ExpectWhereMoveLocalGoes(const tstring& expression) {
    // Has to be evaluated before MoveLocal below: the expression reads the same transform that the
    // move changes.
    const auto result = Eval(expression);
    ASSERT_EQ(result->type, TokenType::LIST);
    const std::vector<float> v = Numbers(result);
    ASSERT_EQ(v.size(), 3u);
    CTransform& transform = TransformOf(L"obj");
    transform.MoveLocal({-1, 0, 0});
    const auto moved = transform.getQorPositionTLXYR();
    ASSERT_EQ(FourDecimals(v[0]), FourDecimals(moved.x));
    ASSERT_EQ(FourDecimals(v[1]), FourDecimals(moved.y));
    // The list gives a z while the moved position is expressed in layers, so the multiplier
    // converts the first before the two are compared.
    ASSERT_EQ(FourDecimals(v[2] * CTransform::get_z_to_layer_multiplier()), FourDecimals(moved.z));
  }

  Calc::VarParser _varparser;
};

TEST_F(VarParserFuncsObjectTest, qoMediaOffset_bgm) {
  ASSERT_EQ(NCommands::Execute_bgm(Tokens({L"", NConstants::test_data_absolute_directory + L"snowsnow.ogg",
                                           CommandHelper::GetCmdOption(L"repeat")})),
            CommandResult::success);
  // The music is asked about by the name vn_sysBGM, which the command above was not given; the
  // sound effect in the next test answers to the object name passed to its command.
  ASSERT_TRUE(Eval(L"qoMediaOffset(\"vn_sysBGM\")")->IsNumber());
}

TEST_F(VarParserFuncsObjectTest, qoMediaOffset_sfx) {
  ASSERT_EQ(
      NCommands::Execute_soundEffect(Tokens({L"", L"obj", NConstants::test_data_absolute_directory + L"snowsnow.ogg",
                                             CommandHelper::GetCmdOption(L"repeat")})),
      CommandResult::success);
  ASSERT_TRUE(Eval(L"qoMediaOffset(\"obj\")")->IsNumber());
}

TEST_F(VarParserFuncsObjectTest, qoMediaOffset_invalid) {
  ASSERT_EQ(Eval(L"qoMediaOffset(\"fufuhaha\")")->type, TokenType::INVALID);
}

TEST_F(VarParserFuncsObjectTest, qoObjTransformPoint) {
  MakeEmpty(L"1", L"1", L"89");
  const auto result = Eval(L"qoObjTransformPoint(\"obj\", -1, 0, 0)");
  ASSERT_EQ(result->type, TokenType::LIST);
  const std::vector<float> v = Numbers(result);
  ASSERT_EQ(v.size(), 3u);
  // A point includes the object's position: -1 along x from (1, 1) gives (0, 1). The third number
  // is a z, which the multiplier turns back into the layer 89 the object was created on.
  ASSERT_FLOAT_EQ(v[0], 0.0f);
  ASSERT_FLOAT_EQ(v[1], 1.0f);
  ASSERT_FLOAT_EQ(v[2] * CTransform::get_z_to_layer_multiplier(), 89.0f);
}

TEST_F(VarParserFuncsObjectTest, qoObjTransformPoint_rotation) {
  MakeEmpty(L"1", L"1", L"89");
  ASSERT_TRUE(qor::CObjHelper::getObjWithName(L"obj"));
  // Turned by 45 about y, a step along the object's x no longer follows the world's x alone. The
  // expected place is therefore taken from MoveLocal and not written out.
  TransformOf(L"obj").SetRotation({0, 45, 0});
  ExpectWhereMoveLocalGoes(L"qoObjTransformPoint(\"obj\", -1, 0, 0)");
}

TEST_F(VarParserFuncsObjectTest, qoObjTransformVector) {
  MakeEmpty(L"1", L"1", L"89");
  const auto result = Eval(L"qoObjTransformVector(\"obj\", -1, 0, 0)");
  ASSERT_EQ(result->type, TokenType::LIST);
  const std::vector<float> v = Numbers(result);
  // Unlike a point, a vector leaves the position out: the object stands at (1, 1) and the result
  // is still the plain direction.
  ASSERT_EQ(v, (std::vector<float>{-1.0f, 0.0f, 0.0f}));
}

TEST_F(VarParserFuncsObjectTest, qoObjTransformVector_rotation) {
  // The object has to stand at the origin here. The vector lacks the position, so it equals the
  // place reached by MoveLocal only when the move starts from 0, 0, 0.
  MakeEmpty(L"0", L"0", L"0");
  ASSERT_TRUE(qor::CObjHelper::getObjWithName(L"obj"));
  TransformOf(L"obj").SetRotation({0, 45, 0});
  ExpectWhereMoveLocalGoes(L"qoObjTransformVector(\"obj\", -1, 0, 0)");
}

TEST_F(VarParserFuncsObjectTest, qoObjTransformVectorIndex) {
  MakeEmpty(L"1", L"1", L"89");
  const auto first = Eval(L"qoObjTransformVector(\"obj\", -1, 0, 0)[0]");
  ASSERT_TRUE(first->IsNumber());
  ASSERT_FLOAT_EQ(static_cast<float>(first->number), -1.0f);
  // The index is applied to the call's result before the comparison, so this tests -1 >= 0.
  ASSERT_EQ(Eval(L"qoObjTransformVector(\"obj\", -1, 0, 0)[0] >= 0")->type, TokenType::BFALSE);
}

TEST_F(VarParserFuncsObjectTest, qoText) {
  ASSERT_EQ(NCommands::Execute_text(Tokens({L"", L"obj", L"0", L"0", L"81",
                                            NConstants::test_data_absolute_directory + L"NotoSansCJKjp-Regular.ttf",
                                            L"32", L"\"fufu za haha\""})),
            CommandResult::success);
  // Limits the search to text objects, which shows that the command made an object of that type
  // under this name before its text is asked for.
  const qor::ObjSearchResult found = qor::CObjHelper::searchObjWithName(L"obj", {qor::NType::text}, true);
  ASSERT_TRUE(found.is_valid_search && found.foundEntity);
  const auto result = Eval(L"qoText(\"obj\")");
  ASSERT_EQ(result->type, TokenType::STRING);
  ASSERT_EQ(NHelper::RemoveQuotes(result->literal), L"fufu za haha");
}

// ---- edges of the object functions ----

TEST_F(VarParserFuncsObjectTest, ArgumentsThatAreNotAccepted) {
  // The object exists, so the calls that name it are refused for their arguments and not because
  // nothing was found.
  MakeEmpty(L"1", L"1", L"89");
  // The calls cover missing arguments, too many, a number where a name belongs, text where a
  // coordinate belongs, and a wrong count of coordinates.
  const wchar_t* calls[] = {
      L"qoPositionCenterX()",
      L"qoPositionCenterX(\"obj\", \"obj\")",
      L"qoPositionCenterX(3)",
      L"qoObjTransformPoint(\"obj\", \"a\", 0, 0)",
      L"qoObjTransformVector(\"obj\", 0, 0)",
      L"qoObjTransformVector_ExtraRotation(\"obj\", 0, 0, 0, 0, 0)",
      L"qoTextureW(3)",
      L"qoRandomName()",
      L"qoExistsObj(1)",
      L"qoState()",
  };
  for (const wchar_t* call : calls) {
    SCOPED_TRACE(NHelper::ws2s(call));
    EXPECT_EQ(Eval(call)->type, TokenType::INVALID);
  }
}

TEST_F(VarParserFuncsObjectTest, PositionsRotationsAndMissingComponents) {
  // Three different values, so that a function returning the wrong coordinate would be noticed.
  MakeEmpty(L"1", L"2", L"89");
  struct Case {
    const wchar_t* expression;
    TokenType type;
    double value;
  };
  // Layer 89 reads back as z 8900, 100 per layer. INVALID covers both a name that no object has
  // and an object lacking the component asked for. Asking whether there is a state is different:
  // qoHasState answers BFALSE where qoState is INVALID.
  const Case cases[] = {
      {L"qoPositionCenterX(\"obj\")", TokenType::FLOAT, 1},
      {L"qoPositionCenterY(\"obj\")", TokenType::FLOAT, 2},
      {L"qoPositionCenterR(\"obj\")", TokenType::FLOAT, 89},
      {L"qoPositionCenterZ(\"obj\")", TokenType::FLOAT, 8900},
      {L"qoPositionCenterXYZ(\"obj\")[2]", TokenType::FLOAT, 8900},
      {L"qoRotationY(\"obj\")", TokenType::FLOAT, 0},
      // An empty has a tween controller but no move or speed tween.
      {L"qoPositionDeltaX(\"obj\")", TokenType::INTEGER, 0},
      {L"qoSpeedX(\"obj\")", TokenType::FLOAT, 0},
      {L"qoHasState(\"obj\")", TokenType::BFALSE, 0},
      {L"qoPositionCenterX(\"nobody\")", TokenType::INVALID, 0},
      {L"qoMediaOffset(\"obj\")", TokenType::INVALID, 0},
      {L"qoAnimationIsPlaying(\"obj\")", TokenType::INVALID, 0},
      {L"qoTileX(\"obj\")", TokenType::INVALID, 0},
      {L"qoText(\"obj\")", TokenType::INVALID, 0},
      {L"qoState(\"obj\")", TokenType::INVALID, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(NHelper::ws2s(c.expression));
    const auto result = Eval(c.expression);
    ASSERT_EQ(result->type, c.type);
    // The value column counts for numbers alone; in the BFALSE and INVALID rows its 0 is a filler.
    if (result->IsNumber()) {
      EXPECT_FLOAT_EQ(static_cast<float>(result->number), static_cast<float>(c.value));
    }
  }
  TransformOf(L"obj").SetRotation({0, 0, 30});
  EXPECT_FLOAT_EQ(static_cast<float>(Eval(L"qoRotationZ(\"obj\")")->number), 30.0f);
}

TEST_F(VarParserFuncsObjectTest, StateMessageKeepsTheArgumentAsGiven) {
  MakeEmpty(L"0", L"0", L"0");
  ASSERT_EQ(Eval(L"qoState(\"obj\")")->type, TokenType::INVALID);
  // Functions report into the variable manager's own evaluator.
  const auto& errors = qor::CVarParserMgr::GetInstance().GetVarParser()->Errors();
  // Calling back() on an empty container is undefined, so this has to stop the test first.
  ASSERT_FALSE(errors.empty());
  // The name appears inside the message with its quotation marks, that is, as the argument's
  // literal and not as the bare object name.
  EXPECT_NE(errors.back().find(L"obj: '\"obj\"' does not have a stateLoop child"), tstring::npos);
}

TEST_F(VarParserFuncsObjectTest, FreeNamesAndNamePatterns) {
  // The function appends the first number whose name is free, counting from 0. Once pre0 and pre1
  // exist, the same call gives pre2.
  EXPECT_EQ(NHelper::RemoveQuotes(Eval(L"qoRandomName(\"pre\")")->literal), L"pre0");
  for (const wchar_t* name : {L"pre0", L"pre1"})
    ASSERT_EQ(NCommands::Execute_empty(Tokens({L"", name, L"0", L"0", L"0"})), CommandResult::success);
  EXPECT_EQ(NHelper::RemoveQuotes(Eval(L"qoRandomName(\"pre\")")->literal), L"pre2");

  ASSERT_EQ(NCommands::Execute_empty(Tokens({L"", L"abc", L"0", L"0", L"0"})), CommandResult::success);
  // The argument is a pattern that must match a whole name. In ab. the dot stands for one
  // character, so it matches abc; ab covers just a part of that name and finds nothing.
  EXPECT_EQ(Eval(L"qoExistsObj(\"ab.\")")->type, TokenType::BTRUE);
  EXPECT_EQ(Eval(L"qoExistsObj(\"ab\")")->type, TokenType::BFALSE);
}

TEST_F(VarParserFuncsObjectTest, TextureSizeOfAnImageNoObjectShows) {
  // No object is created in this test: the argument is the path of an image, and its size is still
  // found. A path without an image gives INVALID.
  const auto width = Eval(L"qoTextureW(\"/test_data/texture_5_r.png\")");
  ASSERT_EQ(width->type, TokenType::INTEGER);
  EXPECT_GT(width->number, 0);
  ASSERT_EQ(Eval(L"qoTextureH(\"/test_data/texture_5_r.png\")")->type, TokenType::INTEGER);
  EXPECT_EQ(Eval(L"qoTextureW(\"no_such_image.png\")")->type, TokenType::INVALID);
}

TEST_F(VarParserFuncsObjectTest, TextWithoutLineFeedsAndItsBounds) {
  ASSERT_EQ(NCommands::Execute_text(Tokens({L"", L"obj", L"0", L"0", L"81",
                                            NConstants::test_data_absolute_directory + L"NotoSansCJKjp-Regular.ttf",
                                            L"32", L"\"ab\\ncd\""})),
            CommandResult::success);
  // The script text holds an escaped line feed between ab and cd, and the function returns the
  // text with it removed.
  EXPECT_EQ(NHelper::RemoveQuotes(Eval(L"qoText(\"obj\")")->literal), L"abcd");
  const auto width = Eval(L"qoTextBoundsW(\"obj\")");
  const auto height = Eval(L"qoTextBoundsH(\"obj\")");
  ASSERT_EQ(width->type, TokenType::FLOAT);
  ASSERT_EQ(height->type, TokenType::FLOAT);
  EXPECT_GT(width->number, 0);
  // Two lines are taller than one letter is wide.
  EXPECT_GT(height->number, 32);
}

}  // namespace
