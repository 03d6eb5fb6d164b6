local s = string.rep('ab', 100, ',')
local n = 0
for w in s:gmatch('%a+') do n = n + 1 end
local t = {}
for k, v in string.gmatch('a=1, b=2', '(%w+)=(%w+)') do t[k] = v end
local r = s:gsub('(a)(b)', '%2%1'):sub(1, 10):upper()
assert(('key = value'):match('^(%w+)%s*=%s*(%w+)$') == 'key')
print(string.format('%5.2f %s %q', 1.5, r, s:find('b,a', 1, true)))
