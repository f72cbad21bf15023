// Text for one of the standard streams, written through the system's own
// calls (the seam every byte of the check passes), a block at a time.
#ifndef NAMEMEND_CHECK_STREAM_OUTPUT_H_
#define NAMEMEND_CHECK_STREAM_OUTPUT_H_

#include <string>
#include <string_view>

#include "doslayer/host_system.h"

namespace namemend {

class StreamOutput {
 public:
  // stream: 1 standard output, 2 standard error.
  StreamOutput(HostSystem& system, int stream);
  ~StreamOutput();  // writes what is left
  StreamOutput(const StreamOutput&) = delete;
  StreamOutput& operator=(const StreamOutput&) = delete;

  void Write(std::string_view text);
  void Flush();
  // True once a write could not be made; what follows is dropped.
  bool failed() const { return failed_; }
  // The system's own words for why, once failed.
  std::string FailureWords() const;

 private:
  void WriteOut(std::string_view text);  // unless a write failed before

  HostSystem& system_;
  int stream_;
  std::string pending_;
  bool failed_ = false;
  SystemReply failure_;  // the write that failed
};

}  // namespace namemend

#endif  // NAMEMEND_CHECK_STREAM_OUTPUT_H_
