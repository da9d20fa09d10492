// Library lifetime (being built).
