#pragma once

namespace hintarium::edb {

class TEasyDatabase;

// What the database objects need of a table dataset that attaches to them; the table
// datasets implement it.
class TEasyDatasetLink {
 public:
  virtual ~TEasyDatasetLink() = default;

  virtual bool LinkReadOnly() const = 0;
  virtual void SetLinkReadOnly(bool read_only) = 0;
  virtual bool LinkInMemory() const = 0;
  virtual bool LinkActive() const = 0;
  // Closes the dataset; it detaches itself from its database and database manager.
  virtual void CloseLink() = 0;
  // The database the dataset opened through.
  virtual TEasyDatabase* LinkDatabase() const = 0;
};

}  // namespace hintarium::edb
