// CColliderMgr's element of a save slot: the checks (with their direction sets), the collision states and the
// group names with their ids.
#include <algorithm>
#include <cstring>
#include <pugixml.hpp>
#include <string>
#include <utility>
#include <vector>

#include "88.Managers/ColliderMgr/ColliderMgr.h"
#include "88.Managers/LogMgr/LogMgr.h"
#include "89.Misc/Helper.h"
#include "89.Misc/Helper_xml.h"

namespace qor {

// Appends one element holding the checks, then the states, then the group ids, as flat siblings
// that CreateFromData tells apart by element name. Names and attributes must therefore match
// between the two methods. The id-to-name map is not written, because loading rebuilds it from the
// same entries.
bool CColliderMgr::SaveToData(pugi::xml_node parent) {
  pugi::xml_node root = parent.append_child("CColliderMgr");
  _collision_checks.DiscardFutureEntries();
  for (const CollisionCheck& check : _collision_checks.getCurVal()) {
    pugi::xml_node node = root.append_child("CollisionCheck");
    // Written as unsigned and read back with as_uint, so a negative id survives the trip: -1 is
    // stored as 4294967295 and cast back to -1.
    node.append_attribute("obj_lhs_group_id").set_value(static_cast<uint32_t>(check.obj_lhs_group_id));
    node.append_attribute("obj_rhs_group_id").set_value(static_cast<uint32_t>(check.obj_rhs_group_id));
    node.append_attribute("type").set_value(static_cast<int>(check.type));
    node.append_attribute("command").set_value(NHelperXML::ToXmlText(check.command).c_str());
    node.append_attribute("trigger_condition").set_value(NHelperXML::ToXmlText(check.trigger_condition).c_str());
    node.append_attribute("screenspace_name").set_value(NHelperXML::ToXmlText(check.screenspace_name).c_str());
    check.bound_parser.SaveToData(node);
    // Each direction is stored as the name of an empty child element. An XML name cannot start
    // with a digit, hence the underscore: direction 3 becomes an element named _3.
    pugi::xml_node directions = node.append_child("restrict_to_directions");
    for (const int32_t direction : check.restrict_to_directions) {
      std::string element = "_";
      element += std::to_string(direction);
      directions.append_child(element.c_str());
    }
  }
  _collision_states.DiscardFutureEntries();
  // By name, as the states are kept: first names, then the second names under each.
  const CollisionStateTable& states = _collision_states.getCurVal();
  for (size_t k = 0; k < states.keys.size(); ++k) {
    const CollisionStateTable::Key& key = states.keys[k];
    pugi::xml_node node = root.append_child("CollisionState");
    // Despite the attribute names, these two hold the text of the names, not numbers. Loading
    // passes the text through _names.Id again, so a save does not depend on the ids in use when it
    // was written.
    node.append_attribute("lhs_group_id").set_value(NHelperXML::ToXmlText(_names.Text(key.first)).c_str());
    node.append_attribute("rhs_group_id").set_value(NHelperXML::ToXmlText(_names.Text(key.second)).c_str());
    node.append_attribute("result").set_value(static_cast<int>(key.result));
    node.append_attribute("result_previous").set_value(static_cast<int>(key.result_previous));
    // The table keeps keys and values in parallel, so index k must mean the same state in both.
    node.append_attribute("objects_and_check_screenspace")
        .set_value(NHelperXML::ToXmlText(_names.Text(states.values[k].screenspace)).c_str());
  }
  _collision_group_ids.DiscardFutureEntries();
  for (const auto& [name, id] : _collision_group_ids.getCurVal()) {
    pugi::xml_node node = root.append_child("collidergroup2id");
    node.append_attribute("group_name").set_value(NHelperXML::ToXmlText(name).c_str());
    node.append_attribute("id").set_value(id);
  }
  return true;
}

// Pushes a new value onto each of the four logs and fills it through the reference returned. A
// failure part way returns false but leaves the new values in place with whatever was read up to
// then.
bool CColliderMgr::CreateFromData(pugi::xml_node parent) {
  const pugi::xml_node root = parent.child("CColliderMgr");
  // Checked before anything is pushed, so without the element the current values stay as they are.
  if (!root) {
    TECORE_REPORT_FAILED("node");
    return false;
  }
  std::vector<CollisionCheck>& checks = _collision_checks.PushNewVal();
  std::unordered_map<tstring, int32_t>& ids = _collision_group_ids.PushNewVal();
  std::unordered_map<int32_t, tstring>& names = _collision_group_names.PushNewVal();
  CollisionStateTable& states = _collision_states.PushNewVal();
  // This frame's pairs found before the load are applied to the loaded states by the next pass.
  ForgetAppliedPairs();
  ForgetLastFrame();
  // The states as read; into the table's order at the end (or at a failure, with what was read before it).
  std::vector<std::pair<CollisionStateTable::Key, CollisionStateTable::Values>> read;
  // A lambda, so that returning on a bad element ends only the reading; the states gathered so far
  // are still sorted and stored below.
  const auto read_children = [&] {
    for (const pugi::xml_node child : root.children()) {
      const char* element = child.name();
      if (std::strcmp(element, "CollisionCheck") == 0) {
        CollisionCheck check;
        // A missing attribute does not fail the load: numbers fall back to 0 and texts to an empty
        // value.
        check.obj_lhs_group_id = static_cast<int32_t>(child.attribute("obj_lhs_group_id").as_uint(0));
        check.obj_rhs_group_id = static_cast<int32_t>(child.attribute("obj_rhs_group_id").as_uint(0));
        check.type = static_cast<CollisionType>(static_cast<uint8_t>(child.attribute("type").as_int(0)));
        check.command = NHelperXML::ToTString(child.attribute("command").value());
        check.trigger_condition = NHelperXML::ToTString(child.attribute("trigger_condition").value());
        check.screenspace_name = NHelperXML::ToTString(child.attribute("screenspace_name").value());
        // Reads from the check's own node, where SaveToData let the bound parser write.
        check.bound_parser = ParserBinding::FromData(child);
        // Without this child the loop has nothing to visit and the set of directions stays as
        // constructed.
        for (const pugi::xml_node direction_node : child.child("restrict_to_directions").children()) {
          const tstring direction_node_name = NHelperXML::ToTString(direction_node.name());
          // Nodes such as plain text have no name. Stopping here also keeps substr(1) from
          // throwing on an empty string.
          if (direction_node_name.empty()) {
            TECORE_REPORT_FAILED("!direction_node_name.empty()");
            return false;
          }
          // Drops the leading underscore, so _3 gives 3; the rest must pass the number check
          // before it is converted.
          const tstring direction_number = direction_node_name.substr(1);
          if (!NHelper::checkStringIsNumber(direction_number)) {
            TECORE_REPORT_FAILED("NHelper::checkStringIsNumber(direction_number)");
            return false;
          }
          check.restrict_to_directions.insert(static_cast<int32_t>(std::wcstol(direction_number.c_str(), nullptr, 10)));
        }
        checks.push_back(std::move(check));
      } else if (std::strcmp(element, "CollisionState") == 0) {
        CollisionStateTable::Key key;
        // Turns the saved text back into an id of the current name table, the reverse of the Text
        // call in SaveToData.
        key.first = _names.Id(NHelperXML::ToTString(child.attribute("lhs_group_id").value()));
        key.second = _names.Id(NHelperXML::ToTString(child.attribute("rhs_group_id").value()));
        key.result = static_cast<CollisionResult>(static_cast<uint8_t>(child.attribute("result").as_int(0)));
        key.result_previous =
            static_cast<CollisionResult>(static_cast<uint8_t>(child.attribute("result_previous").as_int(0)));
        CollisionStateTable::Values values;
        values.screenspace = _names.Id(NHelperXML::ToTString(child.attribute("objects_and_check_screenspace").value()));
        read.push_back({key, values});
      } else if (std::strcmp(element, "collidergroup2id") == 0) {
        const auto id = static_cast<int32_t>(child.attribute("id").as_uint(0));
        const tstring name = NHelperXML::ToTString(child.attribute("group_name").value());
        // try_emplace keeps an entry that is already there, separately in each map. If A and then
        // B are read with id 1, both names map to 1, but 1 maps back to A.
        ids.try_emplace(name, id);
        names.try_emplace(id, name);
      } else {
        // An element of any other name stops the load; what follows it is not read.
        TECORE_REPORT_FAILED("false");
        return false;
      }
    }
    return true;
  };
  const bool read_all = read_children();
  // A pair of names read twice keeps what it was read with last.
  std::stable_sort(read.begin(), read.end(),
                   [](const auto& a, const auto& b) { return a.first.Names() < b.first.Names(); });
  for (size_t i = 0; i < read.size(); ++i) {
    // Skips an entry while the next has the same names. If one pair is read with result 1 and
    // later with result 2, only the second reaches the table.
    if (i + 1 < read.size() && read[i + 1].first.Names() == read[i].first.Names()) continue;
    // Key and value are pushed together, which keeps the two vectors aligned by index.
    states.keys.push_back(read[i].first);
    states.values.push_back(read[i].second);
  }
  return read_all;
}

}  // namespace qor
