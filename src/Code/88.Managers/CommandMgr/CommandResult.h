// CommandResult: what a script command handler returns; the values are stored in save data.
// Used by the command handlers, the command runner and the stream manager's fetch wrappers.
#pragma once

#include <cstdint>

enum class CommandResult : int32_t {
  success = 0,
  success_empty_line = 1,
  success_potential_continue_if_block = 2,
  success_comment_block = 3,
  success_unhandled_as_repeating = 4,
  failure_no_error = 5,
  failure_play_mode_only = 6,
  failure_app_mode_only = 7,
  failure_error_handled = 8,
  failure_invalid_tokens = 9,
  failure_unmatched_line = 10,
  pending_resource_fetch = 11,
};
