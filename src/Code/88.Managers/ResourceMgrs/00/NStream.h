// NStream: one loaded file (its project path and bytes), always shared; StreamLifetime: how the
// stream cache keeps it. Made by the stream manager's loaders, read by every resource manager.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "88.Managers/ResourceMgrs/00/DecodeBudget.h"
#include "Common.h"

enum class StreamLifetime : int32_t {
  temporary = 0,   // cached; dropped once nobody else holds it and unused streams are released
  permanent = 1,   // cached; never dropped
  dont_cache = 2,  // handed out without being stored
};

class NStream {
 public:
  // The path gets a leading "/" when it has none; the bytes are moved in and trimmed to size.
  NStream(const tstring& filepath, std::string data);

  NStream(const NStream&) = delete;
  NStream& operator=(const NStream&) = delete;

  // The UTF-8 project path, always beginning with "/".
  const std::string& getFilepathFromQorRoot() const { return _filepath; }
  const std::string& getData() const { return _data; }
  // The bytes decoded from UTF-8 (a leading byte-order mark dropped), made on first request and kept. Empty, with a
  // line, when the text would pass the media total or no memory can be had for it.
  const tstring& GetWText() const;

 private:
  std::string _filepath;
  std::string _data;
  // The bytes, counted against the media total while the stream lives.
  qor::DecodeBudget::Charge _charge;
  mutable std::once_flag _wtext_once;
  mutable tstring _wtext;
  mutable qor::DecodeBudget::Charge _wtext_charge;
};
