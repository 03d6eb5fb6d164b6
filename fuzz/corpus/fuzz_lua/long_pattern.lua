-- A pattern whose literal part is half a long subject: its cost must be checked before it runs.
return string.find(string.rep("x", 100000), string.rep("x", 50000) .. ".y")
