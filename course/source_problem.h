// A problem in a file an author wrote, with the place where it is: file, line
// and column (characters from 1; 0 where a column says nothing), printed in the
// usual "file:line:column: reason" form that editors jump to.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace authoring {

struct SourceProblem {
  std::string file;
  std::size_t line = 0;
  std::size_t column = 0;
  std::string reason;

  std::string text() const;
};

// Every problem found in one file; what() lists them one a line.
class SourceError : public std::runtime_error {
 public:
  explicit SourceError(std::vector<SourceProblem> problems);
  const std::vector<SourceProblem>& problems() const { return problems_; }

 private:
  std::vector<SourceProblem> problems_;
};

}  // namespace authoring
