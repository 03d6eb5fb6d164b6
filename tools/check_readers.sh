#!/usr/bin/env bash
# Command arguments are read by CommandHelper's readers only (src/Code/88.Managers/CommandMgr/CommandHelper.h):
# no handler, and no helper that reads tokens for handlers, converts a word to a number by itself. And an object's
# state is read through the const GetAbstractState() only: a writer names its method (ChangeAbstractState(PUSH),
# ChangeAbstractStateInPlace()), no getter takes a method or hands out a state to change, draw code takes no state
# through the in-place writer nor reads a per-line value with the dropping getCurVal(), no const member function
# writes through the in-place writer; a const state hands out its components const, and no engine code casts that
# away. Run by tools/check.sh; prints each case found and fails when
# there is one.
set -uo pipefail
cd "$(dirname "$0")/.."
conversions='\b(std::)?(wcsto(d|f|ld|l|ll|ul|ull)|strto(d|f|l|ll|ul|ull)|sto(i|l|ll|ul|ull|f|d|ld)|ato(i|l|ll|f)|_wto(i|l|f)|from_chars|swscanf|sscanf)[[:space:]]*\('
found=$(grep -rnE "$conversions" src/Code/87.CmdHandlers src/Code/88.Managers/TweenMgr/TweenHelper.cpp \
  src/Code/88.Managers/CommandMgr --include='*.cpp' --include='*.h' |
  grep -v '^src/Code/88\.Managers/CommandMgr/CommandHelper_args\.cpp:')
if [ -n "$found" ]; then
  echo "a number read outside CommandHelper's readers:"
  echo "$found"
  exit 1
fi
# The abstract state getter only reads: no call or declaration takes a method, none returns a state to change.
getters=$(grep -rnE 'GetAbstractState[[:space:]]*\([^)]|(^|[^[:alnum:]_])(qor::)?NState_Abstract[[:space:]]*&[[:space:]]*GetAbstractState' \
  src tests bench fuzz --include='*.cpp' --include='*.h' | grep -vE 'const (qor::)?NState_Abstract[[:space:]]*&[[:space:]]*GetAbstractState\(\) const')
if [ -n "$getters" ]; then
  echo "an object's state read through a getter that may write (read with GetAbstractState(), write with ChangeAbstractState):"
  echo "$getters"
  exit 1
fi
# Draw code (the render manager's files, the buffers, the shaders) reads the objects' state: an in-place writer there
# drops the entries after the main parser's line while editing, each time a frame is drawn or checked. What a frame
# must change before it draws is the objects' own step (NObj::Update_Render, NObj::PrepareFramePictures).
in_place='ChangeAbstractStateInPlace[[:space:]]*\(|ChangeStateInPlace[[:space:]]*\(|Change(Abstract)?State[[:space:]]*\([[:space:]]*(qor::)?NStateGetMethod::CURRENT'
drawers=$(grep -rnE "$in_place" src/Code/88.Managers/RenderMgr src/Code/81.Components/Buffers \
  src/Code/88.Managers/ResourceMgrs/ShaderMgr --include='*.cpp' --include='*.h')
if [ -n "$drawers" ]; then
  echo "draw code takes an object's state through the in-place writer (read it with GetAbstractState()):"
  echo "$drawers"
  exit 1
fi
# Nor does it read a value kept per line with getCurVal(), which drops the entries after the main parser's line
# while editing: ValueAtLine() reads the same value and keeps them.
dropping_reads=$(grep -rnE 'getCurVal[[:space:]]*\(' src/Code/88.Managers/RenderMgr src/Code/81.Components/Buffers \
  src/Code/88.Managers/ResourceMgrs/ShaderMgr --include='*.cpp' --include='*.h')
if [ -n "$dropping_reads" ]; then
  echo "draw code reads a value kept per line with getCurVal(), which drops later entries (read it with ValueAtLine()):"
  echo "$dropping_reads"
  exit 1
fi
# The object's own readers (its name, its run state, which draw code asks for) read the same way.
object_readers=$(grep -nE 'getCurVal[[:space:]]*\(' src/Code/80.Obj/00/Obj.h)
if [ -n "$object_readers" ]; then
  echo "an object's reader drops later entries (read with ValueAtLine() in a const getter):"
  echo "$object_readers"
  exit 1
fi
# A const member function, or a helper given a component to read, takes no state through the in-place writer either.
const_writers=$(find src -name '*.cpp' -print0 | xargs -0 awk -v writer="$in_place" '
  /^[^ #\/].*\) const \{$/ || /^[^ #\/][^(]*\(const C[A-Z][[:alnum:]_]*& [[:alnum:]_]+\) \{$/ { in_const = 1; next }
  in_const && /^}/ { in_const = 0 }
  in_const && $0 ~ writer { print FILENAME ":" FNR ":" $0 }')
if [ -n "$const_writers" ]; then
  echo "a const member function or a component's reader takes a state through the in-place writer (read it with GetAbstractState()):"
  echo "$const_writers"
  exit 1
fi
# Nor does an object's own draw (its Render) change its state or drop its later entries.
own_draws=$(find src/Code/80.Obj -name '*.cpp' -print0 | xargs -0 awk -v writer="$in_place|DiscardFutureEntries[[:space:]]*\\(" '
  /^[^ ].*::Render\(\)( const)? \{/ { in_render = 1; next }
  in_render && /^}/ { in_render = 0 }
  in_render && $0 ~ writer { print FILENAME ":" FNR ":" $0 }')
if [ -n "$own_draws" ]; then
  echo "an object's draw changes its state or drops its later lines (read it with GetState() or GetAbstractState()):"
  echo "$own_draws"
  exit 1
fi
# A const container or component hands out components and containers to read only.
changeable=$(grep -nE '^[[:space:]]*(T|CComponentContainer)[[:space:]]*[*&][[:space:]]*(FindComponent|GetComponent|GetContainer)[[:space:]]*\(' \
  src/Code/81.Components/Container.h src/Code/81.Components/Component.h | grep -E '\)[[:space:]]*const[[:space:]]*(\{|;|$)')
if [ -n "$changeable" ]; then
  echo "a const component getter that hands out a component or container to change (give the const one a const result):"
  echo "$changeable"
  exit 1
fi
# Nor does the engine or a bench cast a read state or component back to one to change.
casts=$(grep -rnE 'const_cast<[^>]*(NState_Abstract|CComponent|CComponentContainer|\bs[A-Z][[:alnum:]_]*|\bC[A-Z][[:alnum:]_]*|\bN[A-Z][[:alnum:]_]*)[[:space:]]*[&*]' \
  src bench fuzz --include='*.cpp' --include='*.h')
if [ -n "$casts" ]; then
  echo "an object's state or component made changeable by a cast (change it through ChangeAbstractState or the state's writer):"
  echo "$casts"
  exit 1
fi
